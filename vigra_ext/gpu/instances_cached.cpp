// GPU selectors and front-ends for disk-cached RGB images.
#include "vigra_ext/gpu/RemapGpuInstances.h"

VIGRA_EXT_INTERP_CACHED_PIXELS(VIGRA_EXT_GPU_INSTANTIATE_CACHED)
