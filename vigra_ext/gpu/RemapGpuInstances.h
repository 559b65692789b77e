// The GPU selectors for every pixel type and container of the engine, declared here and
// instantiated in the library (a few files per pixel-type group), from the same pixel lists
// and image types as the CPU switches. Each selector instance brings its eight front-ends.
#pragma once

#include "vigra_ext/gpu/RemapGpu.h"
#include "vigra_ext/remap/RemapInstances.h"

#define VIGRA_EXT_GPU_PLAIN_(EXT, P, IMG, ALPHA)                                                            \
  EXT template bool ::vigra_ext::remapImageGpuWithInterpolator(                                             \
      ::vigra_ext::remap_types::ConstIter<::vigra_ext::remap_types::IMG<P>>,                                \
      ::vigra_ext::remap_types::ConstIter<::vigra_ext::remap_types::IMG<P>>,                                \
      ::vigra_ext::remap_types::ConstAcc<::vigra_ext::remap_types::IMG<P>>,                                 \
      ::vigra_ext::remap_types::Iter<::vigra_ext::remap_types::IMG<P>>,                                     \
      ::vigra_ext::remap_types::Iter<::vigra_ext::remap_types::IMG<P>>,                                     \
      ::vigra_ext::remap_types::Acc<::vigra_ext::remap_types::IMG<P>>,                                      \
      ::vigra_ext::remap_types::Iter<::vigra_ext::remap_types::ALPHA>,                                      \
      ::vigra_ext::remap_types::Acc<::vigra_ext::remap_types::ALPHA>, ::vigra::Diff2D,                      \
      const ::ZerivBase::PTools::Transform&, ::vigra_ext::remap_types::PixelTransform<P>&, bool, int,       \
      ::AppBase::MultiProgressDisplay&);

#define VIGRA_EXT_GPU_ALPHA_(EXT, P, IMG, MASK, ALPHA)                                                      \
  EXT template bool ::vigra_ext::remapImageAlphaGpuWithInterpolator(                                        \
      ::vigra_ext::remap_types::ConstIter<::vigra_ext::remap_types::IMG<P>>,                                \
      ::vigra_ext::remap_types::ConstIter<::vigra_ext::remap_types::IMG<P>>,                                \
      ::vigra_ext::remap_types::ConstAcc<::vigra_ext::remap_types::IMG<P>>,                                 \
      ::vigra_ext::remap_types::ConstIter<::vigra_ext::remap_types::MASK>,                                  \
      ::vigra_ext::remap_types::ConstAcc<::vigra_ext::remap_types::MASK>,                                   \
      ::vigra_ext::remap_types::Iter<::vigra_ext::remap_types::IMG<P>>,                                     \
      ::vigra_ext::remap_types::Iter<::vigra_ext::remap_types::IMG<P>>,                                     \
      ::vigra_ext::remap_types::Acc<::vigra_ext::remap_types::IMG<P>>,                                      \
      ::vigra_ext::remap_types::Iter<::vigra_ext::remap_types::ALPHA>,                                      \
      ::vigra_ext::remap_types::Acc<::vigra_ext::remap_types::ALPHA>, ::vigra::Diff2D,                      \
      const ::ZerivBase::PTools::Transform&, ::vigra_ext::remap_types::PixelTransform<P>&, bool, int,       \
      ::AppBase::MultiProgressDisplay&);

// In memory: plain and with an in-memory alpha (2 selectors, 16 front-ends a pixel type);
// disk-cached RGB: plain, in-memory mask, disk-cached alpha (3 selectors, 24 front-ends).
#define VIGRA_EXT_GPU_MEMORY_(EXT, P)               \
  VIGRA_EXT_GPU_PLAIN_(EXT, P, Memory, MemoryAlpha) \
  VIGRA_EXT_GPU_ALPHA_(EXT, P, Memory, MemoryAlpha, MemoryAlpha)
#define VIGRA_EXT_GPU_CACHED_(EXT, P)                            \
  VIGRA_EXT_GPU_PLAIN_(EXT, P, Cached, CachedAlpha)              \
  VIGRA_EXT_GPU_ALPHA_(EXT, P, Cached, MemoryAlpha, CachedAlpha) \
  VIGRA_EXT_GPU_ALPHA_(EXT, P, Cached, CachedAlpha, CachedAlpha)

#define VIGRA_EXT_GPU_MEMORY_EXTERN_(P) VIGRA_EXT_GPU_MEMORY_(extern, P)
#define VIGRA_EXT_GPU_CACHED_EXTERN_(P) VIGRA_EXT_GPU_CACHED_(extern, P)
#define VIGRA_EXT_GPU_INSTANTIATE_MEMORY(P) VIGRA_EXT_GPU_MEMORY_(, P)
#define VIGRA_EXT_GPU_INSTANTIATE_CACHED(P) VIGRA_EXT_GPU_CACHED_(, P)

VIGRA_EXT_INTERP_MEMORY_PIXELS(VIGRA_EXT_GPU_MEMORY_EXTERN_)
VIGRA_EXT_INTERP_CACHED_PIXELS(VIGRA_EXT_GPU_CACHED_EXTERN_)
