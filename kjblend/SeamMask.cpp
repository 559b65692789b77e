#include "kjblend/SeamMask.h"

#include "kjblend/RowBands.h"
#include "panodata/ProgressDisplayMulti.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace kjblend {

double computeSeam(const vigra::BImage& oldCover, const vigra::BImage& newCover, FloatPlane& newWeight,
                   SeamScratch& scratch) {
  const int w = oldCover.width(), h = oldCover.height();
  vigra_precondition(newCover.width() == w && newCover.height() == h,
                     "computeSeam(): coverage masks differ in size");
  // The engine's nearest-feature transform: every overlap pixel takes the side of the
  // nearest pixel that only one of the two covers. Only "differ" and "non-zero" matter to it,
  // so the covers go in as they are.
  SeamLabels& oldLabel = scratch.labels[0];
  SeamLabels& newLabel = scratch.labels[1];
  oldLabel.resize(w, h, vigra::UInt8(0));
  newLabel.resize(w, h, vigra::UInt8(0));
  AppBase::DummyMultiProgressDisplay progress;
  // Its row passes, most of its time, run in bands on the blend's threads.
  const vigra_ext::NearestFeatureRowBands bands = [w](int rows, const std::function<void(int, int)>& band) {
    forRowBands(rows, std::size_t(w) * 32, [&](int, int begin, int end) { band(begin, end); });
  };
  vigra_ext::nearestFeatureTransform(srcImageRange(oldCover), srcImage(newCover), destImage(oldLabel),
                                     destImage(newLabel), progress, &scratch.arrays, bands);
  const auto& distances = scratch.arrays.distances;

  newWeight.resize(w, h, 1);
  float deepest = 0;
  for (int y = 0; y < h; ++y) {
    float* out = newWeight.row(y);
    for (int x = 0; x < w; ++x) {
      out[x] = 0.f;
      if (!newCover(x, y)) continue;
      if (!oldCover(x, y) || newLabel(x, y)) out[x] = 1.f;
      if (oldCover(x, y)) deepest = std::max(deepest, distances[std::size_t(y) * w + x]);
    }
  }
  return deepest >= vigra_ext::detail::kNoFeature ? 1e9 : std::sqrt(double(deepest));
}

}  // namespace kjblend
