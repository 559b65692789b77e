// The two sampling policies of the remap loop: what it samples with and which alpha a
// successful sample gets. Without a source alpha every sampled pixel is covered (255); with
// one the alpha follows the interpolated mask. Under HDR output both use the HDR weight of
// the sampled value, the masked one only where the mask is not 0.
#pragma once

#include <vigra/diff2d.hxx>

#include "vigra_ext/interpolators/KernelInterpolator.h"
#include "vigra_ext/interpolators/MaskedKernelInterpolator.h"
#include "vigra_ext/remap/RemapPixelTraits.h"

namespace vigra_ext {

template <class SrcIterator, class SrcAccessor, class Kernel>
class PlainSampling {
 public:
  using Interpolator = KernelInterpolator<SrcIterator, SrcAccessor, Kernel>;
  using PixelType = typename Interpolator::PixelType;

  PlainSampling(SrcIterator upperLeft, SrcIterator lowerRight, SrcAccessor acc, bool wrap)
      : interp_(upperLeft, lowerRight, acc, wrap) {}

  bool sample(double x, double y, PixelType& value) { return interp_.sample(x, y, value); }

  unsigned char alpha(bool hdr, const PixelType& value) const {
    return hdr ? RemapPixelTraits<PixelType>::hdrWeight(value) : 255;
  }

 private:
  Interpolator interp_;
};

template <class SrcIterator, class SrcAccessor, class MaskIterator, class MaskAccessor,
          class Kernel>
class MaskedSampling {
 public:
  using Interpolator =
      MaskedKernelInterpolator<SrcIterator, SrcAccessor, MaskIterator, MaskAccessor, Kernel>;
  using PixelType = typename Interpolator::PixelType;

  // The mask has the source's size and is read at the source's coordinates.
  MaskedSampling(SrcIterator upperLeft, SrcIterator lowerRight, SrcAccessor acc,
                 MaskIterator maskUpperLeft, MaskAccessor maskAcc, bool wrap)
      : interp_(upperLeft, lowerRight, acc, maskUpperLeft, maskUpperLeft + (lowerRight - upperLeft),
                maskAcc, wrap) {}

  bool sample(double x, double y, PixelType& value) { return interp_.sample(x, y, value, mask_); }

  unsigned char alpha(bool hdr, const PixelType& value) const {
    if (!hdr || mask_ == 0) return mask_;
    return RemapPixelTraits<PixelType>::hdrWeight(value);
  }

 private:
  Interpolator interp_;
  unsigned char mask_ = 0;
};

}  // namespace vigra_ext
