// The remap switches for every pixel type and container of the engine, with the real
// geometric transform and the inverse photometric response. Include this to call them: the
// instances come from the library (one .cpp per pixel type), generated from the pixel lists
// of the interpolators (InterpolatorTypes.h).
//
//   In memory (vigra::BasicImage of P, alpha vigra::BasicImage<unsigned char>): plain and with
//   an in-memory source alpha. Disk-cached RGB (vigra::CachedFileImage of P, alpha
//   vigra::CachedFileImage<unsigned char>): plain, with an in-memory source alpha and with a
//   disk-cached one.
#pragma once

#include <vigra/basicimage.hxx>
#include <vigra/rgbvalue.hxx>

#include "algorithms/PTools/Transform.h"
#include "algorithms/photometric/ResponseTransform.h"
#include "vigra_ext/interpolators/CachedInterpolators.h"
#include "vigra_ext/remap/RemapWithInterpolator.h"

namespace vigra_ext {
namespace remap_types {

template <class P>
struct Channel {
  using type = P;
};
template <class C>
struct Channel<vigra::RGBValue<C>> {
  using type = C;
};

template <class Image>
using Iter = typename Image::traverser;
template <class Image>
using ConstIter = typename Image::const_traverser;
template <class Image>
using Acc = typename Image::Accessor;
template <class Image>
using ConstAcc = typename Image::ConstAccessor;
template <class P>
using PixelTransform =
    ::ZerivBase::Photometric::InvResponseTransform<typename Channel<P>::type, double>;

using MemoryAlpha = vigra::BasicImage<unsigned char>;
using CachedAlpha = vigra::CachedFileImage<unsigned char>;
template <class P>
using Memory = vigra::BasicImage<P>;
template <class P>
using Cached = vigra::CachedFileImage<P>;

}  // namespace remap_types
}  // namespace vigra_ext

// EXT is `extern` for the declarations and empty in the instance files; RET and FN are the
// result type and name of the function (the CPU switches here, the GPU selectors in
// vigra_ext/gpu). IMG is the image template alias (Memory or Cached), ALPHA the destination
// alpha image, MASK the source alpha.
#define VIGRA_EXT_RT_ ::vigra_ext::remap_types::
#define VIGRA_EXT_REMAP_DEST_PARAMS_(P, IMG, ALPHA)                                            \
  VIGRA_EXT_RT_ Iter<VIGRA_EXT_RT_ IMG<P>>, VIGRA_EXT_RT_ Iter<VIGRA_EXT_RT_ IMG<P>>,          \
      VIGRA_EXT_RT_ Acc<VIGRA_EXT_RT_ IMG<P>>, VIGRA_EXT_RT_ Iter<VIGRA_EXT_RT_ ALPHA>,        \
      VIGRA_EXT_RT_ Acc<VIGRA_EXT_RT_ ALPHA>, ::vigra::Diff2D,                                 \
      const ::ZerivBase::PTools::Transform&, VIGRA_EXT_RT_ PixelTransform<P>&, bool, int,     \
      ::AppBase::MultiProgressDisplay&

#define VIGRA_EXT_REMAP_PLAIN_SIG_(EXT, RET, FN, P, IMG, ALPHA)                                \
  EXT template RET ::vigra_ext::FN(                                                           \
      VIGRA_EXT_RT_ ConstIter<VIGRA_EXT_RT_ IMG<P>>, VIGRA_EXT_RT_ ConstIter<VIGRA_EXT_RT_ IMG<P>>, \
      VIGRA_EXT_RT_ ConstAcc<VIGRA_EXT_RT_ IMG<P>>, VIGRA_EXT_REMAP_DEST_PARAMS_(P, IMG, ALPHA));

#define VIGRA_EXT_REMAP_ALPHA_SIG_(EXT, RET, FN, P, IMG, MASK, ALPHA)                          \
  EXT template RET ::vigra_ext::FN(                                                           \
      VIGRA_EXT_RT_ ConstIter<VIGRA_EXT_RT_ IMG<P>>, VIGRA_EXT_RT_ ConstIter<VIGRA_EXT_RT_ IMG<P>>, \
      VIGRA_EXT_RT_ ConstAcc<VIGRA_EXT_RT_ IMG<P>>, VIGRA_EXT_RT_ ConstIter<VIGRA_EXT_RT_ MASK>, \
      VIGRA_EXT_RT_ ConstAcc<VIGRA_EXT_RT_ MASK>, VIGRA_EXT_REMAP_DEST_PARAMS_(P, IMG, ALPHA));

// In memory: plain and with an in-memory alpha; disk-cached: plain, in-memory mask,
// disk-cached alpha.
#define VIGRA_EXT_REMAP_MEMORY_SIGS_(EXT, RET, PLAIN, ALPHA, P)                      \
  VIGRA_EXT_REMAP_PLAIN_SIG_(EXT, RET, PLAIN, P, Memory, MemoryAlpha)                \
  VIGRA_EXT_REMAP_ALPHA_SIG_(EXT, RET, ALPHA, P, Memory, MemoryAlpha, MemoryAlpha)
#define VIGRA_EXT_REMAP_CACHED_SIGS_(EXT, RET, PLAIN, ALPHA, P)                      \
  VIGRA_EXT_REMAP_PLAIN_SIG_(EXT, RET, PLAIN, P, Cached, CachedAlpha)                \
  VIGRA_EXT_REMAP_ALPHA_SIG_(EXT, RET, ALPHA, P, Cached, MemoryAlpha, CachedAlpha)   \
  VIGRA_EXT_REMAP_ALPHA_SIG_(EXT, RET, ALPHA, P, Cached, CachedAlpha, CachedAlpha)

#define VIGRA_EXT_REMAP_MEMORY_(EXT, P) \
  VIGRA_EXT_REMAP_MEMORY_SIGS_(EXT, void, remapImageWithInterpolator, remapImageAlphaWithInterpolator, P)
#define VIGRA_EXT_REMAP_CACHED_(EXT, P) \
  VIGRA_EXT_REMAP_CACHED_SIGS_(EXT, void, remapImageWithInterpolator, remapImageAlphaWithInterpolator, P)

#define VIGRA_EXT_REMAP_MEMORY_EXTERN_(P) VIGRA_EXT_REMAP_MEMORY_(extern, P)
#define VIGRA_EXT_REMAP_CACHED_EXTERN_(P) VIGRA_EXT_REMAP_CACHED_(extern, P)

// Used by the instances_*.cpp files of this folder, one pixel type each.
#define VIGRA_EXT_REMAP_INSTANTIATE_MEMORY(P) VIGRA_EXT_REMAP_MEMORY_(, P)
#define VIGRA_EXT_REMAP_INSTANTIATE_CACHED(P) VIGRA_EXT_REMAP_CACHED_(, P)

VIGRA_EXT_INTERP_MEMORY_PIXELS(VIGRA_EXT_REMAP_MEMORY_EXTERN_)
VIGRA_EXT_INTERP_CACHED_PIXELS(VIGRA_EXT_REMAP_CACHED_EXTERN_)
