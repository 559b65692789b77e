/*
 * Construction does the work that needs the whole image: one threaded pass finds the value range,
 * which fixes the mapping, then the sample for 0 and a ready-made empty row. After that row() can
 * be called in any order and writes only to the caller's buffer. The pixels and the spans are
 * referenced, not copied, so both must outlive the object.
 */
#include "kjblend/EightBitRows.h"

#include "kjblend/RowBands.h"

#include <vigra/numerictraits.hxx>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <type_traits>

namespace kjblend {
namespace {

// The end is clamped from x0 up, so a reversed or outlying span becomes empty: with width 100,
// (120, 90) gives (100, 100).
std::pair<int, int> clampedSpan(const std::pair<int, int>& s, int width) {
  const int x0 = std::clamp(s.first, 0, width);
  return {x0, std::clamp(s.second, x0, width)};
}

// The value range vigra's export finds for the image: the least and greatest sample of every
// band, with the empty value 0 wherever a row is not covered all across.
template <class T>
vigra::detail::range_t valueRange(const vigra::RGBValue<T>* pixels, int width, int height, const RowSpans& spans,
                                     std::ptrdiff_t stride, bool emptyBeyond) {
  struct Extrema {
    bool any = false;
    T lo{}, hi{};
    void add(T v) {
      if (!any) lo = hi = v, any = true;
      else if (v < lo) lo = v;
      else if (hi < v) hi = v;
    }
  };
  // One slot per band lets the threads gather extrema without locking; slots of bands that get no
  // rows keep any false and are skipped in the merge.
  std::vector<Extrema> bands(static_cast<std::size_t>(std::max(1, blendThreadCount())));
  forRowBands(height, static_cast<std::size_t>(width), [&](int band, int begin, int end) {
    Extrema& e = bands[static_cast<std::size_t>(band)];
    for (int y = begin; y < end; ++y) {
      const auto [x0, x1] = clampedSpan(spans[static_cast<std::size_t>(y)], width);
      if (x1 - x0 < width) e.add(T(0));
      const vigra::RGBValue<T>* row = pixels + std::ptrdiff_t(y) * stride;
      for (int x = x0; x < x1; ++x)
        for (int b = 0; b < 3; ++b) e.add(row[x][b]);
    }
  });
  Extrema all;
  if (emptyBeyond) all.add(T(0));
  for (const Extrema& e : bands)
    if (e.any) all.add(e.lo), all.add(e.hi);
  const double lo = static_cast<double>(all.lo), hi = static_cast<double>(all.hi);
  // A constant image would give a range of no width, which cannot be scaled; widened by 1, a
  // constant 5 maps from 5..6 and comes out as 0.
  return lo < hi ? vigra::detail::range_t(lo, hi) : vigra::detail::range_t(lo, lo + 1.0);
}

}  // namespace

template <class T>
EightBitRows<T>::EightBitRows(const vigra::RGBValue<T>* pixels, int width, int height, const RowSpans& spans,
                              std::ptrdiff_t stride, bool emptyBeyond)
    : pixels_(pixels), width_(width), height_(height), stride_(stride > 0 ? stride : width), spans_(spans) {
  if (spans.size() != std::size_t(std::max(0, height)))
    throw std::invalid_argument("the row spans do not match the image's height");
  if constexpr (!std::is_same<T, vigra::UInt8>::value) {
    const vigra::detail::range_t range = valueRange(pixels, width, height, spans, stride_, emptyBeyond), bytes(0.0, 255.0);
    if (range != bytes) rescale_.emplace(range, bytes);
  }
  // Must follow the choice of rescale_, which sample() reads. The empty sample need not be 0: a
  // range of -1..1 puts it mid-scale.
  emptySample_ = sample(T(0));
  empty_.assign(std::size_t(std::max(0, width)) * 3, emptySample_);
}

template <class T>
vigra::UInt8 EightBitRows<T>::sample(T v) const {
  using Cast = vigra::detail::RequiresExplicitCast<vigra::UInt8>;
  return rescale_ ? Cast::cast((*rescale_)(v)) : Cast::cast(vigra::detail::identity()(v));
}

// Callers must read from the returned pointer, since line stays untouched in the two early
// returns.
template <class T>
const vigra::UInt8* EightBitRows<T>::row(int y, vigra::UInt8* line) const {
  const auto [x0, x1] = clampedSpan(spans_[std::size_t(y)], width_);
  if (x0 == x1) return empty_.data();
  const vigra::RGBValue<T>* row = pixels_ + std::ptrdiff_t(y) * stride_;
  if constexpr (std::is_same<T, vigra::UInt8>::value) {
    if (x0 == 0 && x1 == width_) return reinterpret_cast<const vigra::UInt8*>(row);
  }
  // With width 10 and span [3, 7), samples 0 to 8 and 21 to 29 are empty and 9 to 20 come from
  // pixels.
  std::fill(line, line + std::size_t(x0) * 3, emptySample_);
  for (int x = x0; x < x1; ++x)
    for (int b = 0; b < 3; ++b) line[std::size_t(x) * 3 + std::size_t(b)] = sample(row[x][b]);
  std::fill(line + std::size_t(x1) * 3, line + std::size_t(width_) * 3, emptySample_);
  return line;
}

static_assert(sizeof(vigra::RGBValue<vigra::UInt8>) == 3, "8-bit RGB rows are passed on as they are");

// These match the header's extern declarations; another sample type needs a line in both places.
template class EightBitRows<vigra::UInt8>;
template class EightBitRows<vigra::UInt16>;
template class EightBitRows<float>;

}  // namespace kjblend
