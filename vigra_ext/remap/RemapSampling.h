// The two sampling policies of the remap loop: what it samples with and which alpha a
// successful sample gets. Without a source alpha every sampled pixel is covered (255); with
// one the alpha follows the interpolated mask. Under HDR output both use the HDR weight of
// the sampled value, the masked one only where the mask is not 0. Both sample with the remap
// road's sums (float for 8- and 16-bit channels, SumPolicy.h) and keep their rows between
// samples (RowBand); endRow() lets go of those rows once the loop leaves a tile of rows.
#pragma once

#include <vigra/diff2d.hxx>

#include "vigra_ext/interpolators/KernelInterpolator.h"
#include "vigra_ext/interpolators/MaskedKernelInterpolator.h"
#include "vigra_ext/remap/RemapPixelTraits.h"

namespace vigra_ext {

template <class SrcIterator, class SrcAccessor, class Kernel>
class PlainSampling {
 public:
  using PixelType = typename SrcAccessor::value_type;
  using Interpolator = KernelInterpolator<SrcIterator, SrcAccessor, Kernel, RemapSums<PixelType>,
                                          RowBand<SrcIterator, SrcAccessor>>;

  // How far outside the source a position can still give a sample.
  static constexpr int reach = Interpolator::half;

  PlainSampling(SrcIterator upperLeft, SrcIterator lowerRight, SrcAccessor acc, bool wrap)
      : interp_(upperLeft, lowerRight, acc, wrap) {}

  bool sample(double x, double y, PixelType& value) { return interp_.sample(x, y, value); }
  void prefetch(double x, double y) const { interp_.prefetch(x, y); }
  void endRow() { interp_.releaseRows(); }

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
  using PixelType = typename SrcAccessor::value_type;
  using Interpolator =
      MaskedKernelInterpolator<SrcIterator, SrcAccessor, MaskIterator, MaskAccessor, Kernel,
                               RemapSums<PixelType>, RowBand<SrcIterator, SrcAccessor>,
                               RowBand<MaskIterator, MaskAccessor>>;

  // How far outside the source a position can still give a sample.
  static constexpr int reach = Interpolator::half;

  // The mask has the source's size and is read at the source's coordinates.
  MaskedSampling(SrcIterator upperLeft, SrcIterator lowerRight, SrcAccessor acc,
                 MaskIterator maskUpperLeft, MaskAccessor maskAcc, bool wrap)
      : interp_(upperLeft, lowerRight, acc, maskUpperLeft, maskUpperLeft + (lowerRight - upperLeft),
                maskAcc, wrap) {}

  bool sample(double x, double y, PixelType& value) { return interp_.sample(x, y, value, mask_); }
  void prefetch(double x, double y) const { interp_.prefetch(x, y); }
  void endRow() { interp_.releaseRows(); }

  unsigned char alpha(bool hdr, const PixelType& value) const {
    if (!hdr || mask_ == 0) return mask_;
    return RemapPixelTraits<PixelType>::hdrWeight(value);
  }

 private:
  Interpolator interp_;
  unsigned char mask_ = 0;
};

}  // namespace vigra_ext
