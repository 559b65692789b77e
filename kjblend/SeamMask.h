// Where the newest layer takes over from what is already blended: each overlap pixel goes to
// the side whose exclusive area is nearer (nearest-feature seam).
#pragma once

#include <vigra/stdimage.hxx>
#include <vigra/diff2d.hxx>

namespace kjblend {

struct SeamResult {
  vigra::FImage newWeight;  // 1 where the new layer wins or stands alone, 0 elsewhere
  double overlapDepth = 0;  // largest distance from an overlap pixel to the overlap's edge
};

// oldCover and newCover are the coverage masks (non-zero = covered) over the working rectangle.
SeamResult computeSeam(const vigra::BImage& oldCover, const vigra::BImage& newCover);

}  // namespace kjblend
