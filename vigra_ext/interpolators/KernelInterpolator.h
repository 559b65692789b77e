// KernelInterpolator: samples a source image without a mask at a real-valued position
// with one of the kernels of Kernels.h. A remap loop builds one per source image, by value,
// and calls sample() once per destination pixel.
//
//   KernelInterpolator<SrcIter, SrcAcc, Kernel> interp(srcUpperLeft, srcLowerRight, srcAcc, wrap);
//   KernelInterpolator<SrcIter, SrcAcc, Kernel> interp(vigra::srcImageRange(image), wrap);
//   PixelType value;
//   if (interp.sample(x, y, value)) ...   // false: no value there, `value` untouched
//
// Positions are in source pixels, pixel (c, r) centred on (c, r). `wrap` joins the left and
// right edges (a source that spans the full circle); rows never wrap. sample() fails outside
// [-H, width + H] x [-H, height + H] (H = half the tap count), for a coordinate that is not a
// number, and where the taps inside the image weigh 0.2 or less in sum. Near the edges the
// result is divided by the weight of the taps used; the interior path (every tap inside)
// is the plain separable sum, not normalised, so the sinc kernels keep their small gain there.
// The result is converted by the pixel type's real-to-pixel rule (InterpolationTraits).
//
// The interpolator refers to the caller's image, which must outlive it. Over images in memory
// it only reads, so threads may each run their own over one image. Over a disk-cached image
// every row read goes through the cache (see CachedRowAccess.h) and its errors pass through.
#pragma once

#include <cmath>

#include <vigra/error.hxx>
#include <vigra/utilities.hxx>

#include "vigra_ext/interpolators/PixelTraits.h"
#include "vigra_ext/interpolators/RowAccess.h"
#include "vigra_ext/interpolators/SumPolicy.h"
#include "vigra_ext/interpolators/TapWindow.h"

namespace vigra_ext {

// Sums (SumPolicy.h) and Access (RowAccess.h) default to the exact sums and the plain row
// access; the remap road picks its own.
template <class SrcIterator, class SrcAccessor, class Kernel,
          class Sums = ExactSums<typename SrcAccessor::value_type>,
          class Access = RowAccess<SrcIterator, SrcAccessor>>
class KernelInterpolator {
 public:
  using PixelType = typename SrcAccessor::value_type;
  using Traits = InterpolationTraits<PixelType>;
  using RealType = typename Sums::Sum;
  using Weight = typename Sums::Weight;
  using KernelType = Kernel;
  static constexpr int size = Kernel::size;
  static constexpr int half = size / 2;

  // Throws vigra::PreconditionViolation when lowerRight lies above or left of upperLeft.
  KernelInterpolator(SrcIterator upperLeft, SrcIterator lowerRight, SrcAccessor acc, bool wrap);
  KernelInterpolator(vigra::triple<SrcIterator, SrcIterator, SrcAccessor> src, bool wrap)
      : KernelInterpolator(src.first, src.second, src.third, wrap) {}

  // Flattened: the kernel, the sums and the row reads are small but many, and large instance
  // files would otherwise leave them as calls.
  [[gnu::flatten]] bool sample(double x, double y, PixelType& result) const;

  // The fast path for positions with every tap inside (isInterior); always true.
  bool sampleInterior(int ix, int iy, double dx, double dy, PixelType& result) const;

  // Lets go of rows the access keeps between samples (see RowBand).
  void releaseRows() const {
    src_.release();
  }

  // Asks for the rows a coming sample at (x, y) will read; changes no result.
  void prefetch(double x, double y) const { detail::prefetchWindow<half>(src_, x, y, width_, height_); }

  int width() const { return width_; }
  int height() const { return height_; }
  bool wraps() const { return wrap_; }
  const Access& rowAccess() const { return src_; }

 private:
  bool sampleBorder(int ix, int iy, double dx, double dy, PixelType& result) const;

  Access src_;
  int width_;
  int height_;
  bool wrap_;
  Kernel kernel_;
};

template <class I, class A, class K, class S, class R>
KernelInterpolator<I, A, K, S, R>::KernelInterpolator(I upperLeft, I lowerRight, A acc, bool wrap)
    : src_(upperLeft, acc),
      width_((lowerRight - upperLeft).x),
      height_((lowerRight - upperLeft).y),
      wrap_(wrap) {
  vigra_precondition(width_ >= 0 && height_ >= 0,
                     "KernelInterpolator: the source range has a negative size.");
  // An empty image has no column to wrap into.
  if (width_ == 0) wrap_ = false;
}

template <class I, class A, class K, class S, class R>
bool KernelInterpolator<I, A, K, S, R>::sample(double x, double y, PixelType& result) const {
  if (!detail::withinReach<half>(x, y, width_, height_)) return false;
  const int ix = detail::floorWithinReach(x);
  const int iy = detail::floorWithinReach(y);
  const double fx = ix;
  const double fy = iy;
  if (detail::isInterior<half>(ix, iy, width_, height_))
    return sampleInterior(ix, iy, x - fx, y - fy, result);
  return sampleBorder(ix, iy, x - fx, y - fy, result);
}

template <class I, class A, class K, class S, class R>
bool KernelInterpolator<I, A, K, S, R>::sampleBorder(int ix, int iy, double dx, double dy,
                                               PixelType& result) const {
  Weight wx[size];
  Weight wy[size];
  detail::kernelWeights<K>(dx, wx);
  detail::kernelWeights<K>(dy, wy);

  RowCursor<R> rows(src_);
  RealType sum = S::zero();
  Weight weightSum = 0;
  for (int j = 0; j < size; ++j) {
    const int r = iy - half + 1 + j;
    if (r < 0 || r >= height_) continue;
    const auto& row = rows.at(r);
    for (int i = 0; i < size; ++i) {
      int c = ix - half + 1 + i;
      if (c < 0 || c >= width_) {
        if (!wrap_) continue;
        c = detail::wrapColumn(c, width_);
      }
      const Weight w = wy[j] * wx[i];
      S::add(sum, w, row[c]);
      weightSum += w;
    }
  }
  if (weightSum <= detail::kMinWeight) return false;
  if (weightSum != 1) S::divide(sum, weightSum);
  result = S::toPixel(sum);
  return true;
}

template <class I, class A, class K, class S, class R>
bool KernelInterpolator<I, A, K, S, R>::sampleInterior(int ix, int iy, double dx, double dy,
                                                 PixelType& result) const {
  Weight wx[size];
  Weight wy[size];
  detail::kernelWeights<K>(dx, wx);

  const int c0 = ix - half + 1;
  const int r0 = iy - half + 1;
  RowCursor<R> rows(src_);
  RealType rowSums[size];
  for (int j = 0; j < size; ++j) {
    const auto& row = rows.at(r0 + j);
    RealType s = S::zero();
    for (int i = 0; i < size; ++i) S::add(s, wx[i], row[c0 + i]);
    rowSums[j] = s;
  }

  detail::kernelWeights<K>(dy, wy);
  RealType value = S::zero();
  for (int j = 0; j < size; ++j) S::addSum(value, wy[j], rowSums[j]);
  result = S::toPixel(value);
  return true;
}

}  // namespace vigra_ext
