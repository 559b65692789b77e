// The GPU selectors for every pixel type and container of the engine, declared here and
// instantiated in the library (a few files per pixel-type group), from the same pixel lists
// and image types as the CPU switches. Each selector instance brings its eight front-ends.
#pragma once

#include "vigra_ext/gpu/RemapGpu.h"
#include "vigra_ext/remap/RemapInstances.h"

// The selectors have the CPU switches' parameters (RemapInstances.h): in memory 2 selectors,
// 16 front-ends a pixel type; disk-cached RGB 3 selectors, 24 front-ends.
#define VIGRA_EXT_GPU_MEMORY_(EXT, P)                                                           \
  VIGRA_EXT_REMAP_MEMORY_SIGS_(EXT, bool, remapImageGpuWithInterpolator,                      \
                               remapImageAlphaGpuWithInterpolator, P)
#define VIGRA_EXT_GPU_CACHED_(EXT, P)                                                           \
  VIGRA_EXT_REMAP_CACHED_SIGS_(EXT, bool, remapImageGpuWithInterpolator,                      \
                               remapImageAlphaGpuWithInterpolator, P)

#define VIGRA_EXT_GPU_MEMORY_EXTERN_(P) VIGRA_EXT_GPU_MEMORY_(extern, P)
#define VIGRA_EXT_GPU_CACHED_EXTERN_(P) VIGRA_EXT_GPU_CACHED_(extern, P)
#define VIGRA_EXT_GPU_INSTANTIATE_MEMORY(P) VIGRA_EXT_GPU_MEMORY_(, P)
#define VIGRA_EXT_GPU_INSTANTIATE_CACHED(P) VIGRA_EXT_GPU_CACHED_(, P)

VIGRA_EXT_INTERP_MEMORY_PIXELS(VIGRA_EXT_GPU_MEMORY_EXTERN_)
VIGRA_EXT_INTERP_CACHED_PIXELS(VIGRA_EXT_GPU_CACHED_EXTERN_)
