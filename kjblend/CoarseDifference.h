// The coarse difference of two layers as a brightness step makes it, without what one of them
// shows alone: a person who moved, a cloud that drifted, a place the photos were not aligned.
// The pixels where the layers disagree beyond the coarse difference are left out of it, as the
// hole filling leaves out what one layer covers alone, and it is found again from the others.
// What is left out stays in the bands that follow the seam, so that it falls on the seam's
// side at every scale, while brightness steps are still cross-faded over the whole overlap.
#pragma once

#include "kjblend/Pyramid.h"

#include <cstdint>
#include <vector>

namespace kjblend {

// Working images, kept from one overlap to the next.
struct CoarseDifferenceScratch {
  FloatPyramid value, weight;  // the estimate's own pyramid, from the level of the test up
  FloatPyramid reference;      // the estimate so far, expanded down to the level of the test
  FloatPlane leftOut;
  FloatPlane brightness;  // filled by the caller, at the disagreement level
};

// The level at which the layers' disagreement is told from a brightness step, for a blend of
// `levels` fine bands; -1 where the bands are too few to tell them apart.
int disagreementLevel(int levels);

// d: fillHoles' pyramid of the difference (new minus old), weight its weights (level 1 up: the
// overlap's cover, reduced), levels the fine bands the blend takes with the seam's weights.
// brightness: at the disagreement level, the mean of the old layer's channel sum where both
// cover. sampleLevel: a level of the samples, as an 8-bit one is of 255. Replaces d[levels], the
// coarse remainder, by the estimate; d's finer levels are as they were.
void leaveOutDisagreement(FloatPyramid& d, const FloatPyramid& weight, int levels, const FloatPlane& brightness,
                          float sampleLevel, CoarseDifferenceScratch& scratch, FilterScratch& filters);

// Bytes of the planes the estimate keeps over a w x h overlap blended with `levels` bands: all
// of them, and each one.
std::uint64_t coarseDifferenceBytes(int w, int h, int levels);
std::vector<std::uint64_t> coarseDifferencePlanes(int w, int h, int levels);

}  // namespace kjblend
