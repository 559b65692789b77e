// The remap loop: fills one stripe of destination rows (or the whole destination) from a
// source image. Per destination pixel it maps the panorama position into the source, samples
// there, applies the inverse photometric response and writes the pixel and its 8-bit alpha.
// A pixel that cannot be mapped or sampled keeps its value and gets alpha 0. It reports the
// task "Remapping" to the display it is given and knows nothing of threads.
//
//   remapImageRegion(src ul, lr, acc, dest ul, lr, acc, alpha ul, acc,
//                    transform, pixelTransform, offset, Kernel(), wrap, progress);
//   remapImageRegionAlpha(the same with the source alpha ul, acc after the source);
//
// Source positions come from CoordinateRow (CoordinateGrid.h): exact, or from the coordinate
// grid for transforms that opt in. Bands of rows are sampled in tiles and then corrected and
// written row by row (SampleBand below). The transform needs
// mapImageCoordinate(sx, sy, x, y) const; the pixel transform
// apply(value, DoublePoint) for grey pixels, applyRgb(value, DoublePoint) for RGB ones, and
// hdrOutput(). A pixel transform may also offer usesPosition() (false: positions are not
// kept), applyRow(...) to correct a row at once, and applyRowTo(..., convert) to return
// finished pixels; each must give what the per-pixel calls in pixel order would.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <vigra/accessor.hxx>
#include <vigra/basicimage.hxx>
#include <vigra/diff2d.hxx>
#include <vigra/rgbvalue.hxx>

#include "panodata/DoublePoint.h"
#include "panodata/ProgressDisplayMulti.h"
#include "vigra_ext/remap/BandBoard.h"
#include "vigra_ext/remap/CoordinateGrid.h"
#include "vigra_ext/remap/RemapPixelTraits.h"
#include "vigra_ext/remap/RemapSampling.h"

namespace vigra_ext {

namespace detail {

// Keeps the "Remapping" task on the display for one loop call, also when the call throws.
// `wholeRows` is the row count of the whole remap when this loop runs one stripe of it.
class RemappingTask {
 public:
  RemappingTask(AppBase::MultiProgressDisplay& display, int rows, int wholeRows)
      : display_(display), reports_(wholeRows > 100) {
    // Without rows there is no step to weigh; any finite value serves.
    display_.pushTask(AppBase::ProgressTask("Remapping", "", rows > 0 ? 1.0 / rows : 1.0, 0.0));
  }
  ~RemappingTask() { display_.popTask(); }
  RemappingTask(const RemappingTask&) = delete;
  RemappingTask& operator=(const RemappingTask&) = delete;

  // After row k of `rows`: every rows / 20 rows once the remap has more than 100.
  void rowDone(int k, int rows) {
    if (reports_ && k % std::max(1, rows / 20) == 0) display_.setProgress(static_cast<double>(k) / rows);
  }

 private:
  AppBase::MultiProgressDisplay& display_;
  bool reports_;
};

}  // namespace detail

namespace detail {

// What sampling found for a band of destination rows: the source positions, whether a value
// was sampled, the value and its alpha. Sampling is a pure read, so it runs tile by tile,
// which keeps the source rows it reads in the processor's caches; the photometric correction
// then runs row by row, in the pixel order its dither draws follow.
template <class Pixel>
struct SampleBand {
  // Positions are kept only for pixel transforms that use them.
  SampleBand(int rows, int width, bool positions)
      : width(width),
        sx(positions ? static_cast<std::size_t>(rows) * width : 0),
        sy(sx.size()),
        value(static_cast<std::size_t>(rows) * width),
        alpha(value.size()),
        sampled(value.size()) {}
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(column);
  }
  int width;
  std::vector<double> sx;
  std::vector<double> sy;
  std::vector<Pixel> value;
  std::vector<unsigned char> alpha;
  std::vector<unsigned char> sampled;
};

constexpr int kBandRows = 8;
constexpr int kTileColumns = 128;

// Whether the pixel transform looks at the source position; those that cannot tell do.
template <class PixelTransform, class = void>
struct HasUsesPosition : std::false_type {};
template <class PixelTransform>
struct HasUsesPosition<PixelTransform,
                       std::void_t<decltype(std::declval<const PixelTransform&>().usesPosition())>>
    : std::true_type {};
template <class PixelTransform>
bool usesPosition(const PixelTransform& pt) {
  if constexpr (HasUsesPosition<PixelTransform>::value)
    return pt.usesPosition();
  else
    return true;
}

// Whether the pixel transform corrects a whole row of samples at once (applyRow).
template <class PixelTransform, class Pixel, class Corrected, class = void>
struct HasApplyRow : std::false_type {};
template <class PixelTransform, class Pixel, class Corrected>
struct HasApplyRow<PixelTransform, Pixel, Corrected,
                   std::void_t<decltype(std::declval<PixelTransform&>().applyRow(
                       std::declval<const Pixel*>(), std::declval<const unsigned char*>(),
                       std::declval<const double*>(), std::declval<const double*>(), std::size_t(),
                       std::declval<Corrected*>()))>> : std::true_type {};

// Whether the pixel transform also takes the final conversion to the pixel type (applyRowTo).
template <class PixelTransform, class Pixel, class Convert, class = void>
struct HasApplyRowTo : std::false_type {};
template <class PixelTransform, class Pixel, class Convert>
struct HasApplyRowTo<PixelTransform, Pixel, Convert,
                     std::void_t<decltype(std::declval<PixelTransform&>().applyRowTo(
                         std::declval<const Pixel*>(), std::declval<const unsigned char*>(),
                         std::declval<const double*>(), std::declval<const double*>(), std::size_t(),
                         std::declval<Pixel*>(), std::declval<Convert>()))>> : std::true_type {};

// The photometric correction of one band row, in pixel order (the dither's draws follow it);
// unsampled pixels are skipped. Positions are null where the transform does not use them.
template <class Traits, class PixelTransform, class Pixel, class Corrected>
void correctRow(PixelTransform& pt, const Pixel* values, const unsigned char* sampled,
                const double* sx, const double* sy, std::size_t n, Corrected* out) {
  if constexpr (HasApplyRow<PixelTransform, Pixel, Corrected>::value) {
    pt.applyRow(values, sampled, sx, sy, n, out);
  } else {
    for (std::size_t i = 0; i < n; ++i)
      if (sampled[i])
        out[i] = Traits::correct(pt, values[i],
                                 sx ? ZerivBase::DoublePoint(sx[i], sy[i]) : ZerivBase::DoublePoint());
  }
}

// The pixels of an iterator's row as a plain array from the iterator on, where the image
// keeps its rows so: in memory, or a disk-backed image's row, pinned while the iterator
// stands on it.
template <class Iterator>
struct RowPointer {
  static constexpr bool known = false;
};
template <class T>
struct RowPointer<vigra::BasicImageIterator<T, T**>> {
  static constexpr bool known = true;
  static T* of(const vigra::BasicImageIterator<T, T**>& i) { return &*i; }
};
template <class T>
struct RowPointer<vigra::BasicCachedFileImageIterator<T, true>> {
  static constexpr bool known = true;
  static T* of(const vigra::BasicCachedFileImageIterator<T, true>& i) { return i.rowIterator(); }
};

// Whether a row is written by plain stores into that array rather than pixel by pixel
// through the accessor.
template <class Iterator, class Accessor, class = void>
struct PlainRowsOf : std::false_type {};
template <class Iterator, class Accessor>
struct PlainRowsOf<Iterator, Accessor, std::void_t<typename Accessor::value_type>>
    : std::bool_constant<
          RowPointer<Iterator>::known &&
          (std::is_same_v<Accessor, vigra::StandardValueAccessor<typename Accessor::value_type>> ||
           std::is_same_v<Accessor, vigra::StandardAccessor<typename Accessor::value_type>> ||
           std::is_same_v<Accessor, vigra::RGBAccessor<typename Accessor::value_type>>)> {};

}  // namespace detail

// The loop itself, over a sampling policy (RemapSampling.h). With a band board the call is
// stripe `stripe` of a threaded remap: bands a helper sampled are taken from the board, and
// once the stripe is done the thread samples bands of the others for them (BandBoard.h).
template <class Sampling, class DestIterator, class DestAccessor, class AlphaIterator,
          class AlphaAccessor, class Transform, class PixelTransform>
void remapRegionWith(Sampling& sampling, DestIterator destUpperLeft, DestIterator destLowerRight,
                     DestAccessor destAcc, AlphaIterator alphaUpperLeft, AlphaAccessor alphaAcc,
                     const Transform& transform, PixelTransform& pixelTransform,
                     vigra::Diff2D offset, vigra::Diff2D srcSize, bool wrap,
                     AppBase::MultiProgressDisplay& progress, int wholeRows = -1,
                     BandBoard* board = nullptr, int stripe = 0) {
  using PixelType = typename Sampling::PixelType;
  using Traits = RemapPixelTraits<PixelType>;
  using Band = detail::SampleBand<PixelType>;

  const int width = destLowerRight.x - destUpperLeft.x;
  const int rows = destLowerRight.y - destUpperLeft.y;
  const int xstart = offset.x;
  const int xend = xstart + width;
  const int ystart = offset.y;
  const int yend = ystart + rows;

  detail::RemappingTask task(progress, rows, wholeRows < 0 ? rows : wholeRows);
  if (width <= 0) {
    for (int k = 0; k < rows; ++k) task.rowDone(k, rows);
    return;
  }
  const bool hdr = pixelTransform.hdrOutput();
  const bool positions = detail::usesPosition(pixelTransform);

  // One coordinate row per tile column, each following its columns down the stripe; the
  // grid is anchored to panorama pixels, so the split changes no position. Cells the sampler
  // cannot reach come back unmapped, which is what sampling them would give.
  std::vector<CoordinateRow<Transform>> tiles;
  const int tileCount = (width + detail::kTileColumns - 1) / detail::kTileColumns;
  tiles.reserve(static_cast<std::size_t>(tileCount));
  for (int t = 0; t < tileCount; ++t) {
    const int from = xstart + t * detail::kTileColumns;
    tiles.emplace_back(transform, from, std::min(xend, from + detail::kTileColumns), srcSize.x,
                       srcSize.y, wrap, Sampling::reach);
  }
  Band band(std::min(rows, detail::kBandRows), width, positions);
  using Corrected = decltype(Traits::correct(pixelTransform, std::declval<const PixelType&>(),
                                             ZerivBase::DoublePoint()));
  using Convert = decltype(&Traits::Channel::fromCorrected);
  constexpr bool direct = detail::HasApplyRowTo<PixelTransform, PixelType, Convert>::value;
  // Finished pixels go straight into a destination row that is a plain array.
  constexpr bool plainDest =
      direct && detail::PlainRowsOf<DestIterator, DestAccessor>::value &&
      std::is_same_v<typename DestAccessor::value_type, PixelType>;
  constexpr bool plainAlpha = detail::PlainRowsOf<AlphaIterator, AlphaAccessor>::value &&
                              std::is_same_v<typename AlphaAccessor::value_type, unsigned char>;
  // Corrected values, or the finished pixels where the pixel transform converts them too.
  std::vector<Corrected> corrected(direct ? 0 : static_cast<std::size_t>(width));
  std::vector<PixelType> finished(direct && !plainDest ? static_cast<std::size_t>(width) : 0);

  // Rows [y0, y1) into b: a pure read, so any thread may do it for any stripe.
  auto sampleBand = [&](int y0, int y1, Band& b) {
    for (int t = 0; t < tileCount; ++t) {
      CoordinateRow<Transform>& coordinates = tiles[static_cast<std::size_t>(t)];
      const int from = xstart + t * detail::kTileColumns;
      const int to = std::min(xend, from + detail::kTileColumns);
      const std::size_t n = static_cast<std::size_t>(to - from);
      for (int y = y0; y < y1; ++y) {
        coordinates.map(y);
        const std::size_t i = b.index(y - y0, from - xstart);
        const double* sx = coordinates.sourceXs();
        const double* sy = coordinates.sourceYs();
        if (positions) {
          std::copy(sx, sx + n, b.sx.begin() + static_cast<std::ptrdiff_t>(i));
          std::copy(sy, sy + n, b.sy.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // Sampled straight into the band.
        sampling.sampleRow(sx, sy, coordinates.mappedFlags(), n, &b.value[i], &b.sampled[i],
                           &b.alpha[i], hdr);
      }
      sampling.endRow();
    }
  };

  DestIterator destRow(destUpperLeft);
  AlphaIterator alphaRow(alphaUpperLeft);
  // This stripe's rows [y0, y1) from b, corrected in pixel order and written.
  auto correctBand = [&](int y0, int y1, const Band& b) {
    for (int y = y0; y < y1; ++y) {
      {
        const std::size_t first = b.index(y - y0, 0);
        const double* sx = positions ? &b.sx[first] : nullptr;
        const double* sy = positions ? &b.sy[first] : nullptr;
        const unsigned char* sampled = &b.sampled[first];
        const std::size_t n = static_cast<std::size_t>(width);
        // The walkers hold the two rows (a cached image keeps them pinned) for the whole row.
        DestIterator d(destRow);
        AlphaIterator a(alphaRow);
        if constexpr (plainDest)
          // Unsampled pixels are skipped and keep what the row held.
          pixelTransform.applyRowTo(&b.value[first], sampled, sx, sy, n,
                                    detail::RowPointer<DestIterator>::of(d),
                                    &Traits::Channel::fromCorrected);
        else if constexpr (direct)
          pixelTransform.applyRowTo(&b.value[first], sampled, sx, sy, n, finished.data(),
                                    &Traits::Channel::fromCorrected);
        else
          detail::correctRow<Traits>(pixelTransform, &b.value[first], sampled, sx, sy, n,
                                     corrected.data());
        if constexpr (plainAlpha) {
          unsigned char* __restrict alpha = detail::RowPointer<AlphaIterator>::of(a);
          const unsigned char* __restrict given = &b.alpha[first];
          for (std::size_t x = 0; x < n; ++x) alpha[x] = sampled[x] ? given[x] : 0;
        }
        if constexpr (!plainDest || !plainAlpha) {
          for (std::size_t x = 0; x < n; ++x, ++d.x, ++a.x) {
            if (!sampled[x]) {
              if constexpr (!plainAlpha) alphaAcc.set(static_cast<unsigned char>(0), a);
              continue;
            }
            if constexpr (!plainDest) {
              if constexpr (direct)
                destAcc.set(finished[x], d);
              else
                destAcc.set(Traits::toPixel(corrected[x]), d);
            }
            if constexpr (!plainAlpha) alphaAcc.set(b.alpha[first + x], a);
          }
        }
      }
      task.rowDone(y - ystart, rows);
      ++destRow.y;
      ++alphaRow.y;
    }
  };

  int k = 0;
  for (int y0 = ystart; y0 < yend; y0 += detail::kBandRows, ++k) {
    const int y1 = std::min(yend, y0 + detail::kBandRows);
    if (board == nullptr || board->claimOwn(stripe, k)) {
      sampleBand(y0, y1, band);
      correctBand(y0, y1, band);
    } else {
      const std::shared_ptr<Band> helped = std::static_pointer_cast<Band>(board->collect(stripe, k));
      correctBand(y0, y1, *helped);
    }
  }
  if (board == nullptr) return;
  // The remap's first row, in panorama rows, from this stripe's place in it.
  const int origin = ystart - board->stripe(stripe).begin;
  int other = 0;
  int b = 0;
  while (board->claimHelp(other, b)) {
    const StripeRows r = board->stripe(other);
    const int y0 = origin + r.begin + b * detail::kBandRows;
    const int y1 = std::min(origin + r.end, y0 + detail::kBandRows);
    std::shared_ptr<Band> helped;
    std::exception_ptr error;
    try {
      helped = std::make_shared<Band>(y1 - y0, width, positions);
      sampleBand(y0, y1, *helped);
    } catch (...) {
      error = std::current_exception();
    }
    board->deliver(other, b, std::move(helped), error);
  }
}

template <class SrcIterator, class SrcAccessor, class DestIterator, class DestAccessor,
          class Transform, class PixelTransform, class AlphaIterator, class AlphaAccessor,
          class Kernel>
void remapImageRegion(SrcIterator srcUpperLeft, SrcIterator srcLowerRight, SrcAccessor srcAcc,
                      DestIterator destUpperLeft, DestIterator destLowerRight, DestAccessor destAcc,
                      AlphaIterator alphaUpperLeft, AlphaAccessor alphaAcc,
                      const Transform& transform, PixelTransform& pixelTransform,
                      vigra::Diff2D offset, Kernel, bool wrap,
                      AppBase::MultiProgressDisplay& progress, int wholeRows = -1,
                      BandBoard* board = nullptr, int stripe = 0) {
  PlainSampling<SrcIterator, SrcAccessor, Kernel> sampling(srcUpperLeft, srcLowerRight, srcAcc,
                                                           wrap);
  remapRegionWith(sampling, destUpperLeft, destLowerRight, destAcc, alphaUpperLeft, alphaAcc,
                  transform, pixelTransform, offset, srcLowerRight - srcUpperLeft, wrap, progress,
                  wholeRows, board, stripe);
}

template <class SrcIterator, class SrcAccessor, class MaskIterator, class MaskAccessor,
          class DestIterator, class DestAccessor, class Transform, class PixelTransform,
          class AlphaIterator, class AlphaAccessor, class Kernel>
void remapImageRegionAlpha(SrcIterator srcUpperLeft, SrcIterator srcLowerRight,
                           SrcAccessor srcAcc, MaskIterator maskUpperLeft, MaskAccessor maskAcc,
                           DestIterator destUpperLeft, DestIterator destLowerRight,
                           DestAccessor destAcc, AlphaIterator alphaUpperLeft,
                           AlphaAccessor alphaAcc, const Transform& transform,
                           PixelTransform& pixelTransform, vigra::Diff2D offset, Kernel, bool wrap,
                           AppBase::MultiProgressDisplay& progress, int wholeRows = -1,
                           BandBoard* board = nullptr, int stripe = 0) {
  MaskedSampling<SrcIterator, SrcAccessor, MaskIterator, MaskAccessor, Kernel> sampling(
      srcUpperLeft, srcLowerRight, srcAcc, maskUpperLeft, maskAcc, wrap);
  remapRegionWith(sampling, destUpperLeft, destLowerRight, destAcc, alphaUpperLeft, alphaAcc,
                  transform, pixelTransform, offset, srcLowerRight - srcUpperLeft, wrap, progress,
                  wholeRows, board, stripe);
}

}  // namespace vigra_ext
