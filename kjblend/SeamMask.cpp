#include "kjblend/SeamMask.h"

#include <vigra/distancetransform.hxx>

#include <algorithm>
#include <limits>

namespace kjblend {
namespace {

// Distance of every pixel to the nearest pixel where `feature` holds; "infinite" when none does.
template <class Pred>
vigra::FImage distanceTo(int w, int h, Pred feature) {
  vigra::BImage src(w, h, vigra::UInt8(0));
  bool any = false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (feature(x, y)) {
        src(x, y) = 1;
        any = true;
      }
  vigra::FImage dist(w, h);
  if (!any) {
    dist.init(std::numeric_limits<float>::max());
    return dist;
  }
  vigra::distanceTransform(srcImageRange(src), destImage(dist), vigra::UInt8(0), 2);
  return dist;
}

}  // namespace

SeamResult computeSeam(const vigra::BImage& oldCover, const vigra::BImage& newCover) {
  const int w = oldCover.width(), h = oldCover.height();
  vigra_precondition(newCover.width() == w && newCover.height() == h,
                     "computeSeam(): coverage masks differ in size");
  auto oldOnly = [&](int x, int y) { return oldCover(x, y) && !newCover(x, y); };
  auto newOnly = [&](int x, int y) { return newCover(x, y) && !oldCover(x, y); };
  auto notOverlap = [&](int x, int y) { return !(oldCover(x, y) && newCover(x, y)); };
  const vigra::FImage dOld = distanceTo(w, h, oldOnly);
  const vigra::FImage dNew = distanceTo(w, h, newOnly);
  const vigra::FImage dEdge = distanceTo(w, h, notOverlap);

  SeamResult r;
  r.newWeight.resize(w, h, 0.f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!newCover(x, y)) continue;
      if (!oldCover(x, y)) {
        r.newWeight(x, y) = 1.f;
        continue;
      }
      // Ties go to the layer already there, so a repeated layer changes nothing.
      if (dNew(x, y) < dOld(x, y)) r.newWeight(x, y) = 1.f;
      r.overlapDepth = std::max<double>(r.overlapDepth, dEdge(x, y));
    }
  return r;
}

}  // namespace kjblend
