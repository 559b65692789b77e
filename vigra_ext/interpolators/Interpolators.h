// The interpolators over images in memory: include this, not the class headers, so that
// the listed instances come from the library instead of being compiled again.
//
//   vigra_ext::ImageInterpolator<vigra::BImage, vigra_ext::interp_cubic> plain(
//       vigra::srcImageRange(image), wrap);
//   vigra_ext::MaskedImageInterpolator<vigra::BImage, vigra::BImage, vigra_ext::interp_cubic>
//       masked(vigra::srcImageRange(image), vigra::srcImageRange(alpha), wrap);
#pragma once

#include <vigra/basicimage.hxx>
#include <vigra/rgbvalue.hxx>

#include "vigra_ext/interpolators/InterpolatorNumber.h"
#include "vigra_ext/interpolators/InterpolatorTypes.h"
#include "vigra_ext/interpolators/Kernels.h"
#include "vigra_ext/interpolators/KernelInterpolator.h"
#include "vigra_ext/interpolators/MaskedKernelInterpolator.h"

namespace vigra_ext {

// The interpolator types of an image type (and a mask image type).
template <class Image, class Kernel>
using ImageInterpolator =
    KernelInterpolator<typename Image::const_traverser, typename Image::ConstAccessor, Kernel>;

template <class Image, class Mask, class Kernel>
using MaskedImageInterpolator =
    MaskedKernelInterpolator<typename Image::const_traverser, typename Image::ConstAccessor,
                             typename Mask::const_traverser, typename Mask::ConstAccessor, Kernel>;

using MemoryMask = vigra::BasicImage<unsigned char>;

namespace detail {
template <class Image>
using ConstIter = typename Image::const_traverser;
template <class Image>
using ConstAcc = typename Image::ConstAccessor;
}  // namespace detail

}  // namespace vigra_ext

// EXT is `extern` for the declarations below and empty in the instantiating .cpp files.
#define VIGRA_EXT_INTERP_MEMORY_INSTANCE_(EXT, P, K)                                         \
  EXT template class ::vigra_ext::KernelInterpolator<                                        \
      ::vigra_ext::detail::ConstIter<::vigra::BasicImage<P>>,                                \
      ::vigra_ext::detail::ConstAcc<::vigra::BasicImage<P>>, K>;                             \
  EXT template class ::vigra_ext::MaskedKernelInterpolator<                                  \
      ::vigra_ext::detail::ConstIter<::vigra::BasicImage<P>>,                                \
      ::vigra_ext::detail::ConstAcc<::vigra::BasicImage<P>>,                                 \
      ::vigra_ext::detail::ConstIter<::vigra_ext::MemoryMask>,                               \
      ::vigra_ext::detail::ConstAcc<::vigra_ext::MemoryMask>, K>;
#define VIGRA_EXT_INTERP_MEMORY_EXTERN_(P, K) VIGRA_EXT_INTERP_MEMORY_INSTANCE_(extern, P, K)
#define VIGRA_EXT_INTERP_MEMORY_DEFINE_(P, K) VIGRA_EXT_INTERP_MEMORY_INSTANCE_(, P, K)
#define VIGRA_EXT_INTERP_MEMORY_EXTERN_PIXEL_(P) \
  VIGRA_EXT_INTERP_KERNELS(VIGRA_EXT_INTERP_MEMORY_EXTERN_, P)

// Used by the instances_*.cpp files, one pixel type each.
#define VIGRA_EXT_INTERP_INSTANTIATE_MEMORY(P) \
  VIGRA_EXT_INTERP_KERNELS(VIGRA_EXT_INTERP_MEMORY_DEFINE_, P)

VIGRA_EXT_INTERP_MEMORY_PIXELS(VIGRA_EXT_INTERP_MEMORY_EXTERN_PIXEL_)
