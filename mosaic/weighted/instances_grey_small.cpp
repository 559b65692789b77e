// Weighted stitcher instances of one group of the pixel-type list; the groups build in parallel.
#include "mosaic/weighted/WeightedStitcherImpl.h"

ZERIV_MOSAIC_GREY_SMALL_TYPES(ZERIV_MOSAIC_WEIGHTED_INSTANTIATE)
