// GPU selectors and front-ends for RGB images in memory.
#include "vigra_ext/gpu/RemapGpuInstances.h"

// Defines the in-memory RGB selectors by passing an empty EXT where the header passes extern; a
// pixel type declared there but instantiated nowhere can leave callers with unresolved symbols.
VIGRA_EXT_GPU_INSTANTIATE_MEMORY(::vigra::RGBValue<unsigned char>)
VIGRA_EXT_GPU_INSTANTIATE_MEMORY(::vigra::RGBValue<short>)
VIGRA_EXT_GPU_INSTANTIATE_MEMORY(::vigra::RGBValue<unsigned short>)
VIGRA_EXT_GPU_INSTANTIATE_MEMORY(::vigra::RGBValue<int>)
VIGRA_EXT_GPU_INSTANTIATE_MEMORY(::vigra::RGBValue<unsigned int>)
VIGRA_EXT_GPU_INSTANTIATE_MEMORY(::vigra::RGBValue<float>)
VIGRA_EXT_GPU_INSTANTIATE_MEMORY(::vigra::RGBValue<double>)
