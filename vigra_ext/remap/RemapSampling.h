// The two sampling policies of the remap loop: what it samples with and which alpha a
// successful sample gets. Without a source alpha every sampled pixel is covered (255); with
// one the alpha follows the interpolated mask. Under HDR output both use the HDR weight of
// the sampled value, the masked one only where the mask is not 0. Both sample with the remap
// road's sums (float for 8- and 16-bit channels, SumPolicy.h) and keep their rows between
// samples (RowBand); endRow() lets go of those rows once the loop leaves a tile of rows.
//
// sampleRow() samples a row of positions at once: RGB 8- and 16-bit images in memory go
// through the vector sampler (RgbRowSampler.h) for bilinear and cubic, the rest pixel by
// pixel with the taps of a pixel a little ahead prefetched.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

#include <vigra/basicimage.hxx>
#include <vigra/diff2d.hxx>

#include "vigra_ext/interpolators/KernelInterpolator.h"
#include "vigra_ext/interpolators/MaskedKernelInterpolator.h"
#include "vigra_ext/interpolators/RgbRowSampler.h"
#include "vigra_ext/remap/RemapPixelTraits.h"

namespace vigra_ext {

namespace detail {

constexpr int kPrefetchAhead = 8;

// Pixel by pixel, for the positions not sampled yet (sampled[i] 0); a failed sample leaves
// its slot as it was.
template <class Sampling>
void sampleEach(Sampling& sampling, const double* sx, const double* sy, const unsigned char* mapped,
                std::size_t n, typename Sampling::PixelType* value, unsigned char* sampled,
                unsigned char* alpha, bool hdr) {
  for (std::size_t i = 0; i < n; ++i) {
    if (sampled[i]) continue;
    // The source reads of a pixel a little ahead overlap this one's sampling.
    const std::size_t ahead = i + kPrefetchAhead;
    if (ahead < n && mapped[ahead]) sampling.prefetch(sx[ahead], sy[ahead]);
    const bool ok = mapped[i] && sampling.sample(sx[i], sy[i], value[i]);
    sampled[i] = ok ? 1 : 0;
    if (ok) alpha[i] = sampling.alpha(hdr, value[i]);
  }
}

// The memory layout of an RGB image in memory that the vector sampler can read, or none.
template <class SrcIterator, class SrcAccessor, class Kernel, class = void>
struct VectorRows {
  static constexpr bool possible = false;
};
template <class SrcIterator, class SrcAccessor, class Kernel>
struct VectorRows<SrcIterator, SrcAccessor, Kernel,
                  std::enable_if_t<std::is_same_v<SrcAccessor, vigra::RGBAccessor<typename SrcAccessor::value_type>>>> {
  using Pixel = typename SrcAccessor::value_type;
  using C = typename Pixel::value_type;
  static constexpr bool possible =
      std::is_same_v<Pixel, vigra::RGBValue<C>> && hasRgbRowSampler<Kernel, C> &&
      (std::is_same_v<SrcIterator, vigra::BasicImageIterator<Pixel, Pixel**>> ||
       std::is_same_v<SrcIterator, vigra::ConstBasicImageIterator<Pixel, Pixel**>>);
};

// An RGB disk-backed image the vector sampler can read through a table of pinned rows.
template <class SrcIterator, class SrcAccessor, class Kernel>
struct CachedVectorRows {
  static constexpr bool possible = false;
};
template <class C, bool Writable, class Kernel>
struct CachedVectorRows<vigra::BasicCachedFileImageIterator<vigra::RGBValue<C>, Writable>,
                        vigra::RGBAccessor<vigra::RGBValue<C>>, Kernel> {
  static constexpr bool possible = hasRgbRowSampler<Kernel, C>;
};

// The rows of the image from upperLeft to lowerRight where they lie evenly apart and within
// the sampler's reach of offsets; else base stays null.
template <class Pixel, class SrcIterator>
RgbRows vectorRowsOf(SrcIterator upperLeft, SrcIterator lowerRight) {
  RgbRows rows;
  const int width = (lowerRight - upperLeft).x;
  const int height = (lowerRight - upperLeft).y;
  if (width <= 0 || height <= 0) return rows;
  const auto* base = reinterpret_cast<const unsigned char*>(&*upperLeft);
  const std::ptrdiff_t stride =
      height > 1 ? reinterpret_cast<const unsigned char*>(&*(upperLeft + vigra::Diff2D(0, 1))) - base
                 : static_cast<std::ptrdiff_t>(width * sizeof(Pixel));
  if (!RgbRows::fits<Pixel>(stride, width, height)) return rows;
  for (int r = 2; r < height; ++r)
    if (reinterpret_cast<const unsigned char*>(&*(upperLeft + vigra::Diff2D(0, r))) != base + r * stride)
      return rows;
  rows.base = base;
  rows.stride = stride;
  rows.width = width;
  rows.height = height;
  return rows;
}

}  // namespace detail

template <class SrcIterator, class SrcAccessor, class Kernel>
class PlainSampling {
 public:
  using PixelType = typename SrcAccessor::value_type;
  using Interpolator = KernelInterpolator<SrcIterator, SrcAccessor, Kernel, RemapSums<PixelType>,
                                          RowBand<SrcIterator, SrcAccessor>>;

  // How far outside the source a position can still give a sample.
  static constexpr int reach = Interpolator::half;

  PlainSampling(SrcIterator upperLeft, SrcIterator lowerRight, SrcAccessor acc, bool wrap)
      : interp_(upperLeft, lowerRight, acc, wrap) {
    if constexpr (Vector::possible) rows_ = detail::vectorRowsOf<PixelType>(upperLeft, lowerRight);
  }

  bool sample(double x, double y, PixelType& value) { return interp_.sample(x, y, value); }

  // Positions [0, n) of a row into value, sampled (1: a value) and alpha.
  void sampleRow(const double* sx, const double* sy, const unsigned char* mapped, std::size_t n,
                 PixelType* value, unsigned char* sampled, unsigned char* alpha, bool hdr) {
    if constexpr (Vector::possible || CachedVector::possible) {
      if (rgbRowSamplerActive()) {
        RgbRows rows;
        if constexpr (Vector::possible)
          rows = rows_;
        else
          rows = pinnedRows(sy, mapped, n);
        if (rows.base != nullptr || rows.table != nullptr) {
          sampleRgbRow<Kernel>(rows, sx, sy, mapped, n, value, sampled);
          for (std::size_t i = 0; i < n; ++i)
            if (sampled[i]) alpha[i] = this->alpha(hdr, value[i]);
          // What the vector road left: borders, wrapped taps, rows outside a table.
          detail::sampleEach(*this, sx, sy, mapped, n, value, sampled, alpha, hdr);
          return;
        }
      }
    }
    std::fill(sampled, sampled + n, static_cast<unsigned char>(0));
    detail::sampleEach(*this, sx, sy, mapped, n, value, sampled, alpha, hdr);
  }
  void prefetch(double x, double y) const { interp_.prefetch(x, y); }
  void endRow() { interp_.releaseRows(); }

  unsigned char alpha(bool hdr, const PixelType& value) const {
    return hdr ? RemapPixelTraits<PixelType>::hdrWeight(value) : 255;
  }

 private:
  using Vector = detail::VectorRows<SrcIterator, SrcAccessor, Kernel>;
  using CachedVector = detail::CachedVectorRows<SrcIterator, SrcAccessor, Kernel>;

  // The rows that the taps of the positions inside reach, pinned through the sampler's band
  // as a table for the vector sampler: from the first of them on, as many as the band holds
  // at once (positions below are sampled one by one). No table where no position is inside.
  RgbRows pinnedRows(const double* sy, const unsigned char* mapped, std::size_t n) {
    constexpr int half = Interpolator::half;
    const int height = interp_.height();
    double lowest = height;
    double highest = -1.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double y = sy[i];
      if (mapped[i] && y >= half && y < height - half) {
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
      }
    }
    RgbRows rows;
    if (highest < lowest) return rows;
    const int first = static_cast<int>(lowest) - (half - 1);
    const int last = std::min(static_cast<int>(highest) + half, height - 1);
    const int count = std::min(last - first + 1, RowBand<SrcIterator, SrcAccessor>::kSlots);
    rowTable_.resize(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
      rowTable_[static_cast<std::size_t>(k)] =
          reinterpret_cast<const unsigned char*>(interp_.rowAccess().rowPointer(first + k));
    rows.table = rowTable_.data();
    rows.first = first;
    rows.count = count;
    rows.width = interp_.width();
    rows.height = height;
    return rows;
  }

  Interpolator interp_;
  RgbRows rows_;
  std::vector<const unsigned char*> rowTable_;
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

  // Positions [0, n) of a row into value, sampled (1: a value) and alpha.
  void sampleRow(const double* sx, const double* sy, const unsigned char* mapped, std::size_t n,
                 PixelType* value, unsigned char* sampled, unsigned char* alpha, bool hdr) {
    std::fill(sampled, sampled + n, static_cast<unsigned char>(0));
    detail::sampleEach(*this, sx, sy, mapped, n, value, sampled, alpha, hdr);
  }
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
