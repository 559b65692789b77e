// The interpolators over disk-backed block-cached images (vigra::CachedFileImage): without a
// mask, with a mask in memory and with a disk-cached mask. Include this, not the class
// headers: it brings the cached row access (pinned rows) and the library's instances.
//
//   vigra_ext::MaskedImageInterpolator<vigra::CachedFileImage<vigra::RGBValue<unsigned char>>,
//                                      vigra_ext::CachedMask, vigra_ext::interp_cubic>
//       interp(vigra::srcImageRange(image), vigra::srcImageRange(alpha), wrap);
//
// Results are bit-identical to those over a vigra::BasicImage holding the same pixels.
// Errors of the block cache (no block to be had, swap file failures) pass through sample().
#pragma once

#include "vigra_ext/CachedFileImage.h"
#include "vigra_ext/interpolators/CachedRowAccess.h"
#include "vigra_ext/interpolators/CachedRowBand.h"
#include "vigra_ext/interpolators/Interpolators.h"

namespace vigra_ext {
using CachedMask = vigra::CachedFileImage<unsigned char>;
}

#define VIGRA_EXT_INTERP_CACHED_INSTANCE_(EXT, P, K)                           \
  EXT template class ::vigra_ext::KernelInterpolator<                          \
      ::vigra_ext::detail::ConstIter<::vigra::CachedFileImage<P>>,             \
      ::vigra_ext::detail::ConstAcc<::vigra::CachedFileImage<P>>, K>;          \
  EXT template class ::vigra_ext::MaskedKernelInterpolator<                    \
      ::vigra_ext::detail::ConstIter<::vigra::CachedFileImage<P>>,             \
      ::vigra_ext::detail::ConstAcc<::vigra::CachedFileImage<P>>,              \
      ::vigra_ext::detail::ConstIter<::vigra_ext::MemoryMask>,                 \
      ::vigra_ext::detail::ConstAcc<::vigra_ext::MemoryMask>, K>;              \
  EXT template class ::vigra_ext::MaskedKernelInterpolator<                    \
      ::vigra_ext::detail::ConstIter<::vigra::CachedFileImage<P>>,             \
      ::vigra_ext::detail::ConstAcc<::vigra::CachedFileImage<P>>,              \
      ::vigra_ext::detail::ConstIter<::vigra_ext::CachedMask>,                 \
      ::vigra_ext::detail::ConstAcc<::vigra_ext::CachedMask>, K>;
#define VIGRA_EXT_INTERP_CACHED_EXTERN_(P, K) VIGRA_EXT_INTERP_CACHED_INSTANCE_(extern, P, K)
#define VIGRA_EXT_INTERP_CACHED_DEFINE_(P, K) VIGRA_EXT_INTERP_CACHED_INSTANCE_(, P, K)
#define VIGRA_EXT_INTERP_CACHED_EXTERN_PIXEL_(P) \
  VIGRA_EXT_INTERP_KERNELS(VIGRA_EXT_INTERP_CACHED_EXTERN_, P)

// Used by the instances_cached_*.cpp files, one pixel type each.
#define VIGRA_EXT_INTERP_INSTANTIATE_CACHED(P) \
  VIGRA_EXT_INTERP_KERNELS(VIGRA_EXT_INTERP_CACHED_DEFINE_, P)

VIGRA_EXT_INTERP_CACHED_PIXELS(VIGRA_EXT_INTERP_CACHED_EXTERN_PIXEL_)
