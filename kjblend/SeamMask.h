// Where the newest layer takes over from what is already blended, and how the two are shared
// across the overlap: fine detail switches at the seam, the low frequencies are cross-faded
// over all of the overlap there is at each place.
#pragma once

#include "kjblend/ScratchBuffer.h"
#include "kjblend/SeamSearch.h"

#include <vigra/stdimage.hxx>

namespace kjblend {

// Working space of the seam, kept from one overlap to the next: had once, not at every
// overlap, where freed arrays of a few MiB would stay with the heap. The squared distances to
// the old layer's own pixels, which become each pixel's place between the layers; those to the
// new one's are found in the cross-fade's plane, which they become.
struct SeamScratch {
  ScratchBuffer<float> toOld;
  SeamSearchScratch search;
};

// How the seam is placed: along the path where the layers differ least, or (the rule of the
// engine's own stitchers) where the layers' own pixels are equally near.
enum class SeamRule { leastDifference, nearestFeature };

// What a squared distance holds where there is no pixel to measure to.
constexpr float kNoPixel = 1e20f;

// Squared distance of every pixel to the nearest one that cover has and both has not, exact
// Euclidean (distances down each column, then the lower envelope of parabolas along each row),
// row-major into out, which holds a float for each pixel. False, with out not all set, when
// there is no such pixel. vigra's separable transform gives the same on one thread only; these
// passes run in bands.
bool squaredDistancesToOwn(const vigra::BImage& cover, const vigra::BImage& both, float* out);

// The covers are masks over the working rectangle (0 or 1); both is their intersection;
// difference is the new layer's pixels minus the old's where both cover.
// seam becomes 1 where the new layer wins (the cut's side of the overlap, or the side whose own
// pixels are nearer) or stands alone, 0 elsewhere. fade becomes, over the overlap, the new
// layer's share of the low frequencies: 0 beside pixels only the old layer covers, 1 beside
// those only the new one covers, 1/2 midway, changing over the whole local width of the
// overlap, so a brightness step becomes a ramp that spans the overlap: saved k times as wide,
// the ramp is k times as wide, and a seam looks the same at every size.
void computeSeam(const vigra::BImage& oldCover, const vigra::BImage& newCover, const vigra::BImage& both,
                 const LayerDifference& difference, FloatPlane& seam, FloatPlane& fade, SeamScratch& scratch,
                 SeamRule rule = SeamRule::leastDifference);

}  // namespace kjblend
