// Where the newest layer takes over from what is already blended: each overlap pixel goes to
// the side whose exclusive area is nearer (nearest-feature seam).
#pragma once

#include "kjblend/ScratchBuffer.h"
#include "vigra_ext/blend/NearestFeatureTransform.h"

#include <vigra/stdimage.hxx>

namespace kjblend {

using SeamLabels = vigra::BasicImage<vigra::UInt8, LargePageAllocator<vigra::UInt8>>;

// Working space of the seam, kept from one overlap to the next: had once, not at every
// overlap, where freed arrays of a few MiB would stay with the heap.
struct SeamScratch {
  SeamLabels labels[2];
  vigra_ext::NearestFeatureArrays arrays;
};

// oldCover and newCover are the coverage masks (non-zero = covered) over the working rectangle.
// newWeight becomes 1 where the new layer wins or stands alone, 0 elsewhere (one channel).
// Returns the largest distance from an overlap pixel to the overlap's edge.
double computeSeam(const vigra::BImage& oldCover, const vigra::BImage& newCover, FloatPlane& newWeight,
                   SeamScratch& scratch);

}  // namespace kjblend
