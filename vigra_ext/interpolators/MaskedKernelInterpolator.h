// MaskedKernelInterpolator: samples a source image together with its 8-bit mask (alpha).
// A tap whose mask is 0 takes no part at all; the pixel sum and the kernel-weighted mean of
// the non-zero mask values are divided by the weight of the taps that took part, on the
// border and the interior path alike.
//
//   MaskedKernelInterpolator<SrcIter, SrcAcc, MaskIter, MaskAcc, Kernel>
//       interp(vigra::srcImageRange(image), vigra::srcImageRange(mask), wrap);
//   PixelType value; unsigned char alpha;
//   if (interp.sample(x, y, value, alpha)) ...   // false: neither output touched
//
// Reach, wrap, the 0.2 weight threshold and the pixel conversion are those of
// KernelInterpolator; the mask result is clamped to 0..255 and rounded half up. The mask
// must have the source's size (checked when the interpolator is built). A masked-out tap
// never reads its source pixel.
#pragma once

#include <cmath>

#include <vigra/error.hxx>
#include <vigra/utilities.hxx>

#include "vigra_ext/interpolators/PixelTraits.h"
#include "vigra_ext/interpolators/RowAccess.h"
#include "vigra_ext/interpolators/SumPolicy.h"
#include "vigra_ext/interpolators/TapWindow.h"

namespace vigra_ext {

template <class SrcIterator, class SrcAccessor, class MaskIterator, class MaskAccessor,
          class Kernel, class Sums = ExactSums<typename SrcAccessor::value_type>,
          class SrcAccess = RowAccess<SrcIterator, SrcAccessor>,
          class MaskAccess = RowAccess<MaskIterator, MaskAccessor>>
class MaskedKernelInterpolator {
 public:
  using PixelType = typename SrcAccessor::value_type;
  using MaskType = unsigned char;
  using Traits = InterpolationTraits<PixelType>;
  using RealType = typename Sums::Sum;
  using Weight = typename Sums::Weight;
  using KernelType = Kernel;
  static constexpr int size = Kernel::size;
  static constexpr int half = size / 2;

  // Throws vigra::PreconditionViolation when a range has a negative size or the mask's size
  // differs from the source's.
  MaskedKernelInterpolator(SrcIterator srcUpperLeft, SrcIterator srcLowerRight, SrcAccessor srcAcc,
                           MaskIterator maskUpperLeft, MaskIterator maskLowerRight,
                           MaskAccessor maskAcc, bool wrap);
  MaskedKernelInterpolator(vigra::triple<SrcIterator, SrcIterator, SrcAccessor> src,
                           vigra::triple<MaskIterator, MaskIterator, MaskAccessor> mask, bool wrap)
      : MaskedKernelInterpolator(src.first, src.second, src.third, mask.first, mask.second,
                                 mask.third, wrap) {}

  // Flattened: the kernel, the sums and the row reads are small but many, and large instance
  // files would otherwise leave them as calls.
  [[gnu::flatten]] bool sample(double x, double y, PixelType& result, MaskType& mask) const;

  // The path for positions with every tap inside (isInterior); false when the unmasked
  // taps weigh 0.2 or less.
  bool sampleInterior(int ix, int iy, double dx, double dy, PixelType& result,
                      MaskType& mask) const;

  // Lets go of rows the access keeps between samples (see RowBand).
  void releaseRows() const {
    src_.release();
    mask_.release();
  }

  // Asks for the rows a coming sample at (x, y) will read; changes no result.
  void prefetch(double x, double y) const {
    detail::prefetchWindow<half>(src_, x, y, width_, height_);
    detail::prefetchWindow<half>(mask_, x, y, width_, height_);
  }

  int width() const { return width_; }
  int height() const { return height_; }
  bool wraps() const { return wrap_; }

 private:
  template <bool Border>
  bool accumulate(int ix, int iy, double dx, double dy, PixelType& result, MaskType& mask) const;

  SrcAccess src_;
  MaskAccess mask_;
  int width_;
  int height_;
  bool wrap_;
  Kernel kernel_;
};

template <class I, class A, class MI, class MA, class K, class S, class SR, class MR>
MaskedKernelInterpolator<I, A, MI, MA, K, S, SR, MR>::MaskedKernelInterpolator(I srcUpperLeft, I srcLowerRight,
                                                                    A srcAcc, MI maskUpperLeft,
                                                                    MI maskLowerRight, MA maskAcc,
                                                                    bool wrap)
    : src_(srcUpperLeft, srcAcc),
      mask_(maskUpperLeft, maskAcc),
      width_((srcLowerRight - srcUpperLeft).x),
      height_((srcLowerRight - srcUpperLeft).y),
      wrap_(wrap) {
  vigra_precondition(width_ >= 0 && height_ >= 0,
                     "MaskedKernelInterpolator: the source range has a negative size.");
  const auto maskSize = maskLowerRight - maskUpperLeft;
  vigra_precondition(maskSize.x == width_ && maskSize.y == height_,
                     "MaskedKernelInterpolator: the mask and the source differ in size.");
  if (width_ == 0) wrap_ = false;
}

template <class I, class A, class MI, class MA, class K, class S, class SR, class MR>
bool MaskedKernelInterpolator<I, A, MI, MA, K, S, SR, MR>::sample(double x, double y, PixelType& result,
                                                       MaskType& mask) const {
  if (!detail::withinReach<half>(x, y, width_, height_)) return false;
  const int ix = detail::floorWithinReach(x);
  const int iy = detail::floorWithinReach(y);
  const double fx = ix;
  const double fy = iy;
  if (detail::isInterior<half>(ix, iy, width_, height_))
    return sampleInterior(ix, iy, x - fx, y - fy, result, mask);
  return accumulate<true>(ix, iy, x - fx, y - fy, result, mask);
}

template <class I, class A, class MI, class MA, class K, class S, class SR, class MR>
bool MaskedKernelInterpolator<I, A, MI, MA, K, S, SR, MR>::sampleInterior(int ix, int iy, double dx,
                                                               double dy, PixelType& result,
                                                               MaskType& mask) const {
  return accumulate<false>(ix, iy, dx, dy, result, mask);
}

template <class I, class A, class MI, class MA, class K, class S, class SR, class MR>
template <bool Border>
bool MaskedKernelInterpolator<I, A, MI, MA, K, S, SR, MR>::accumulate(int ix, int iy, double dx, double dy,
                                                           PixelType& result,
                                                           MaskType& mask) const {
  Weight wx[size];
  Weight wy[size];
  detail::kernelWeights<K>(dx, wx);
  detail::kernelWeights<K>(dy, wy);

  // The source row is placed at the first unmasked tap of a row, after the mask row: a row
  // that is masked out whole reads no source. Both stay pinned while the row's taps are read.
  RowCursor<MR> maskRows(mask_);
  RowCursor<SR> srcRows(src_);
  RealType sum = S::zero();
  Weight maskSum = 0;
  Weight weightSum = 0;
  for (int j = 0; j < size; ++j) {
    const int r = iy - half + 1 + j;
    if (Border && (r < 0 || r >= height_)) continue;
    const auto& maskRow = maskRows.at(r);
    for (int i = 0; i < size; ++i) {
      int c = ix - half + 1 + i;
      if (Border && (c < 0 || c >= width_)) {
        if (!wrap_) continue;
        c = detail::wrapColumn(c, width_);
      }
      const Weight m = maskRow[c];
      if (m == 0) continue;
      const Weight w = wy[j] * wx[i];
      S::add(sum, w, srcRows.at(r)[c]);
      maskSum += w * m;
      weightSum += w;
    }
  }
  if (weightSum <= detail::kMinWeight) return false;
  if (weightSum != 1) {
    S::divide(sum, weightSum);
    maskSum /= weightSum;
  }
  result = S::toPixel(sum);
  mask = vigra::NumericTraits<MaskType>::fromRealPromote(maskSum);
  return true;
}

}  // namespace vigra_ext
