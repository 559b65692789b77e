#include "kjblend/SeamMask.h"

#include "kjblend/RowBands.h"
#include "panodata/ProgressDisplayMulti.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kjblend {

void computeSeam(const vigra::BImage& oldCover, const vigra::BImage& newCover, const vigra::BImage& both,
                 FloatPlane& seam, FloatPlane& fade, SeamScratch& scratch) {
  const int w = oldCover.width(), h = oldCover.height();
  vigra_precondition(newCover.size() == oldCover.size() && both.size() == oldCover.size(),
                     "computeSeam(): coverage masks differ in size");
  // The engine's nearest-feature transform measures the distance to the pixels where two masks
  // differ: against the intersection, those are the pixels that one layer covers alone.
  AppBase::DummyMultiProgressDisplay progress;
  // Its row passes, most of its time, run in bands on the blend's threads.
  const vigra_ext::NearestFeatureRowBands bands = [w](int rows, const std::function<void(int, int)>& band) {
    forRowBands(rows, std::size_t(w) * 32, [&](int, int begin, int end) { band(begin, end); });
  };
  const auto distancesToOwn = [&](const vigra::BImage& cover) {
    for (SeamLabels& l : scratch.labels) l.resize(w, h, vigra::UInt8(0));
    vigra_ext::nearestFeatureTransform(srcImageRange(cover), srcImage(both), destImage(scratch.labels[0]),
                                       destImage(scratch.labels[1]), progress, &scratch.arrays, bands);
  };
  distancesToOwn(oldCover);
  scratch.toOld.swap(scratch.arrays.distances);
  distancesToOwn(newCover);
  const float* toOld = scratch.toOld.data();
  const float* toNew = scratch.arrays.distances.data();

  seam.resize(w, h, 1);
  fade.resize(w, h, 1);
  forRowBands(h, std::size_t(w) * 8, [&](int, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      float* s = seam.row(y);
      float* f = fade.row(y);
      const std::size_t row = std::size_t(y) * std::size_t(w);
      for (int x = 0; x < w; ++x) {
        s[x] = newCover(x, y) && !oldCover(x, y) ? 1.f : 0.f;
        f[x] = s[x];
        if (!both(x, y)) continue;
        const float a2 = toOld[row + x], b2 = toNew[row + x];
        if (a2 >= vigra_ext::detail::kNoFeature && b2 >= vigra_ext::detail::kNoFeature) continue;  // the old stays
        const float a = std::sqrt(a2), b = std::sqrt(b2);
        s[x] = b < a ? 1.f : 0.f;
        const float width = std::min(a + b, kMaxCrossFade);
        f[x] = std::clamp(0.5f + (a - b) / (2.f * width), 0.f, 1.f);
      }
    }
  });
}

}  // namespace kjblend
