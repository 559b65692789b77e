// Stitcher and remapped-image instances for one group of the pixel-type list; the groups keep
// the build parallel.
#include "mosaic/instances/MosaicInstances.h"

ZERIV_MOSAIC_RGB_CACHED_TYPES(ZERIV_MOSAIC_INSTANTIATE)
