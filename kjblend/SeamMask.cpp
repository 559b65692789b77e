#include "kjblend/SeamMask.h"

#include "panodata/ProgressDisplayMulti.h"
#include "vigra_ext/blend/NearestFeatureTransform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kjblend {

SeamResult computeSeam(const vigra::BImage& oldCover, const vigra::BImage& newCover) {
  const int w = oldCover.width(), h = oldCover.height();
  vigra_precondition(newCover.width() == w && newCover.height() == h,
                     "computeSeam(): coverage masks differ in size");
  // The engine's nearest-feature transform: every overlap pixel takes the side of the
  // nearest pixel that only one of the two covers.
  vigra::BImage oldMask(w, h), newMask(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      oldMask(x, y) = oldCover(x, y) ? 255 : 0;
      newMask(x, y) = newCover(x, y) ? 255 : 0;
    }
  vigra::BImage oldLabel(w, h, vigra::UInt8(0)), newLabel(w, h, vigra::UInt8(0));
  AppBase::DummyMultiProgressDisplay progress;
  std::vector<float> distances;
  vigra_ext::nearestFeatureTransform(srcImageRange(oldMask), srcImage(newMask), destImage(oldLabel),
                                     destImage(newLabel), progress, &distances);

  SeamResult r;
  r.newWeight.resize(w, h, 0.f);
  float deepest = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!newCover(x, y)) continue;
      if (!oldCover(x, y) || newLabel(x, y)) r.newWeight(x, y) = 1.f;
      if (oldCover(x, y)) deepest = std::max(deepest, distances[std::size_t(y) * w + x]);
    }
  r.overlapDepth = deepest >= vigra_ext::detail::kNoFeature ? 1e9 : std::sqrt(double(deepest));
  return r;
}

}  // namespace kjblend
