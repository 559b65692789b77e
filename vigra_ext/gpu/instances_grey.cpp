// GPU selectors and front-ends for grey images in memory.
#include "vigra_ext/gpu/RemapGpuInstances.h"

VIGRA_EXT_GPU_INSTANTIATE_MEMORY(unsigned char)
VIGRA_EXT_GPU_INSTANTIATE_MEMORY(short)
VIGRA_EXT_GPU_INSTANTIATE_MEMORY(unsigned short)
VIGRA_EXT_GPU_INSTANTIATE_MEMORY(int)
VIGRA_EXT_GPU_INSTANTIATE_MEMORY(unsigned int)
VIGRA_EXT_GPU_INSTANTIATE_MEMORY(float)
VIGRA_EXT_GPU_INSTANTIATE_MEMORY(double)
