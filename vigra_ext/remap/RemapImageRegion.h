// The remap loop: fills one stripe of destination rows (or the whole destination) from a
// source image. Per destination pixel it maps the panorama position into the source, samples
// there, applies the inverse photometric response and writes the pixel and its 8-bit alpha.
// A pixel that cannot be mapped or sampled keeps its value and gets alpha 0. It reports the
// task "Remapping" to the display it is given. Called alone it runs on the calling thread;
// the threaded drivers run the same loop over all their stripes at once (BandedRemap below).
//
//   remapImageRegion(src ul, lr, acc, dest ul, lr, acc, alpha ul, acc,
//                    transform, pixelTransform, offset, Kernel(), wrap, progress);
//   remapImageRegionAlpha(the same with the source alpha ul, acc after the source);
//
// Source positions come from CoordinateRow (CoordinateGrid.h): exact, or from the coordinate
// grid for transforms that opt in. Bands of rows are sampled in tiles and then corrected and
// written row by row, in order (SampleBand below). The transform needs
// mapImageCoordinate(sx, sy, x, y) const; the pixel transform
// apply(value, DoublePoint) for grey pixels, applyRgb(value, DoublePoint) for RGB ones, and
// hdrOutput(). A pixel transform may also offer usesPosition() (false: positions are not
// kept), applyRow(...) to correct a row at once, and applyRowTo(..., convert) to return
// finished pixels; each must give what the per-pixel calls in pixel order would.
#pragma once

#include <algorithm>
#include <atomic>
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

namespace detail {

// One stripe of a remap as the loop writes it: its destination and alpha rows, the pixel
// transform that corrects them (the stripe's dither goes with it), the panorama position of
// its upper-left pixel and the display that follows its rows. The threaded drivers' functors
// have the same members.
template <class DestIterator, class DestAccessor, class AlphaIterator, class AlphaAccessor,
          class PixelTransform>
struct RemapStripe {
  DestIterator destUpperLeft;
  DestIterator destLowerRight;
  DestAccessor destAcc;
  AlphaIterator alphaUpperLeft;
  AlphaAccessor alphaAcc;
  PixelTransform* pixelTransform;
  vigra::Diff2D offset;
  AppBase::MultiProgressDisplay* progress;
};

// Bands that may be sampled ahead of where their stripes are written, per stripe of the
// remap: enough to cover a thread that loses its processor for a while, few enough that the
// waiting bands stay a small part of the destination.
constexpr int kAheadBandsPerStripe = 3;

// The loop over the stripes of one remap, in bands of rows, for any number of threads: each
// calls work(), and the band board (BandBoard.h) gives it bands of any stripe to sample, and
// the stripes' next bands to correct and write. The stripes lie one below the other over the
// same columns; `Stripe` has the members of RemapStripe. `makeSampling` gives each thread
// its own sampling policy (RemapSampling.h) as a unique_ptr; the stripes, the transform and
// what makeSampling reads must outlive the remap. Only one thread touches the displays: the
// one that constructs the remap, runs the work() call that reports and calls finish().
template <class Stripe, class Transform, class MakeSampling>
class BandedRemap {
  using Sampling = typename std::invoke_result_t<const MakeSampling&>::element_type;
  using PixelType = typename Sampling::PixelType;
  using Traits = RemapPixelTraits<PixelType>;
  using Band = SampleBand<PixelType>;
  using DestIterator = decltype(Stripe::destUpperLeft);
  using DestAccessor = decltype(Stripe::destAcc);
  using AlphaIterator = decltype(Stripe::alphaUpperLeft);
  using AlphaAccessor = decltype(Stripe::alphaAcc);
  using PixelTransform = std::remove_pointer_t<decltype(Stripe::pixelTransform)>;
  using Corrected = decltype(Traits::correct(std::declval<PixelTransform&>(),
                                             std::declval<const PixelType&>(),
                                             ZerivBase::DoublePoint()));
  using Convert = decltype(&Traits::Channel::fromCorrected);
  // The pixel transform converts to the pixel type too.
  static constexpr bool direct = HasApplyRowTo<PixelTransform, PixelType, Convert>::value;
  // Finished pixels go straight into a destination row that is a plain array.
  static constexpr bool plainDest = direct && PlainRowsOf<DestIterator, DestAccessor>::value &&
                                    std::is_same_v<typename DestAccessor::value_type, PixelType>;
  static constexpr bool plainAlpha =
      PlainRowsOf<AlphaIterator, AlphaAccessor>::value &&
      std::is_same_v<typename AlphaAccessor::value_type, unsigned char>;

 public:
  BandedRemap(const std::vector<Stripe>& stripes, const Transform& transform,
              vigra::Diff2D srcSize, bool wrap, MakeSampling makeSampling)
      : transform_(transform),
        srcSize_(srcSize),
        wrap_(wrap),
        makeSampling_(std::move(makeSampling)),
        width_(stripes.front().destLowerRight.x - stripes.front().destUpperLeft.x),
        xstart_(stripes.front().offset.x),
        hdr_(stripes.front().pixelTransform->hdrOutput()),
        positions_(usesPosition(*stripes.front().pixelTransform)),
        board_(bandCounts(stripes, width_), kAheadBandsPerStripe * static_cast<int>(stripes.size())) {
    int wholeRows = 0;
    for (const Stripe& s : stripes) wholeRows += s.destLowerRight.y - s.destUpperLeft.y;
    for (const Stripe& s : stripes) {
      states_.push_back(std::make_unique<StripeState>(s, wholeRows, width_));
      bandRows_ = std::max(bandRows_, std::min(states_.back()->rows, kBandRows));
    }
  }

  // Samples and corrects bands until none is left to claim. `home`: the stripe the thread
  // takes its bands from first. `reports`: whether this is the thread that reports progress.
  void work(int home, bool reports) {
    std::unique_ptr<Worker> worker;
    std::shared_ptr<Band> band;
    int s = 0;
    int k = 0;
    while (board_.claim(home, s, k)) {
      const StripeState& stripe = *states_[static_cast<std::size_t>(s)];
      try {
        if (!worker) worker = std::make_unique<Worker>(*this);
        if (!band) band = std::make_shared<Band>(bandRows_, width_, positions_);
        sampleBand(*worker, stripe.firstRow(k), stripe.endRow(k), *band);
      } catch (...) {
        // A row may have failed half-way through the thread's sampling state: start afresh.
        worker.reset();
        board_.fail(s, k, std::current_exception(), false);
        continue;
      }
      if (board_.deliver(s, k, band))
        correctFrom(s, k, *band);
      else
        band.reset();  // the board keeps it; the next band gets a buffer of its own
      if (reports) report();
    }
  }

  // After every work() call has returned: the progress so far, then the failure of the
  // lowest stripe that failed.
  void finish() {
    report();
    if (std::exception_ptr error = board_.error()) std::rethrow_exception(error);
  }

 private:
  struct StripeState {
    StripeState(const Stripe& s, int wholeRows, int width)
        : stripe(s),
          rows(s.destLowerRight.y - s.destUpperLeft.y),
          task(*s.progress, rows, wholeRows),
          destRow(s.destUpperLeft),
          alphaRow(s.alphaUpperLeft),
          corrected(direct ? 0 : static_cast<std::size_t>(std::max(0, width))),
          finished(direct && !plainDest ? static_cast<std::size_t>(std::max(0, width)) : 0) {
      // Without columns there is nothing to write.
      if (width <= 0) rowsDone.store(rows);
    }
    // Panorama rows [firstRow(k), endRow(k)) make band k.
    int firstRow(int k) const { return stripe.offset.y + k * kBandRows; }
    int endRow(int k) const { return std::min(stripe.offset.y + rows, firstRow(k) + kBandRows); }

    const Stripe& stripe;
    int rows;
    RemappingTask task;
    // Where the correction writes next: it moves in row order, whichever thread corrects.
    DestIterator destRow;
    AlphaIterator alphaRow;
    std::vector<Corrected> corrected;
    std::vector<PixelType> finished;
    std::atomic<int> rowsDone{0};
    int rowsReported = 0;
  };

  // What a thread samples with: its own sampling policy, and one coordinate row per tile of
  // columns; the grid is anchored to panorama pixels, so any band of any stripe maps alike.
  struct Worker {
    explicit Worker(const BandedRemap& remap) : sampling(remap.makeSampling_()) {
      const int xend = remap.xstart_ + remap.width_;
      tiles.reserve(static_cast<std::size_t>(remap.tileCount()));
      for (int t = 0; t < remap.tileCount(); ++t) {
        const int from = remap.xstart_ + t * kTileColumns;
        tiles.emplace_back(remap.transform_, from, std::min(xend, from + kTileColumns),
                           remap.srcSize_.x, remap.srcSize_.y, remap.wrap_, Sampling::reach);
      }
    }
    std::unique_ptr<Sampling> sampling;
    std::vector<CoordinateRow<Transform>> tiles;
  };

  static std::vector<int> bandCounts(const std::vector<Stripe>& stripes, int width) {
    std::vector<int> bands;
    for (const Stripe& s : stripes) {
      const int rows = s.destLowerRight.y - s.destUpperLeft.y;
      bands.push_back(width > 0 && rows > 0 ? (rows + kBandRows - 1) / kBandRows : 0);
    }
    return bands;
  }

  int tileCount() const { return (width_ + kTileColumns - 1) / kTileColumns; }

  // Rows [y0, y1) into b, tile by tile: a pure read.
  void sampleBand(Worker& worker, int y0, int y1, Band& b) const {
    const int xend = xstart_ + width_;
    for (int t = 0; t < tileCount(); ++t) {
      CoordinateRow<Transform>& coordinates = worker.tiles[static_cast<std::size_t>(t)];
      const int from = xstart_ + t * kTileColumns;
      const int to = std::min(xend, from + kTileColumns);
      const std::size_t n = static_cast<std::size_t>(to - from);
      for (int y = y0; y < y1; ++y) {
        coordinates.map(y);
        const std::size_t i = b.index(y - y0, from - xstart_);
        const double* sx = coordinates.sourceXs();
        const double* sy = coordinates.sourceYs();
        if (positions_) {
          std::copy(sx, sx + n, b.sx.begin() + static_cast<std::ptrdiff_t>(i));
          std::copy(sy, sy + n, b.sy.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // Sampled straight into the band.
        worker.sampling->sampleRow(sx, sy, coordinates.mappedFlags(), n, &b.value[i],
                                   &b.sampled[i], &b.alpha[i], hdr_);
      }
      worker.sampling->endRow();
    }
  }

  // Band k of stripe s, and after it the stripe's following bands that wait on the board,
  // corrected in pixel order and written; the caller holds the stripe's correction.
  void correctFrom(int s, int k, const Band& first) {
    StripeState& stripe = *states_[static_cast<std::size_t>(s)];
    std::shared_ptr<void> waiting;  // keeps a band from the board alive while it is written
    const Band* b = &first;
    for (;;) {
      try {
        correctBand(stripe, stripe.firstRow(k), stripe.endRow(k), *b);
      } catch (...) {
        board_.fail(s, k, std::current_exception(), true);
        return;
      }
      waiting = board_.corrected(s, k);
      if (!waiting) return;
      b = static_cast<const Band*>(waiting.get());
    }
  }

  // The stripe's rows [y0, y1) from b, the next rows it writes.
  void correctBand(StripeState& stripe, int y0, int y1, const Band& b) {
    PixelTransform& pixelTransform = *stripe.stripe.pixelTransform;
    const std::size_t n = static_cast<std::size_t>(width_);
    for (int y = y0; y < y1; ++y) {
      {
        const std::size_t first = b.index(y - y0, 0);
        const double* sx = positions_ ? &b.sx[first] : nullptr;
        const double* sy = positions_ ? &b.sy[first] : nullptr;
        const unsigned char* sampled = &b.sampled[first];
        // The walkers hold the two rows (a cached image keeps them pinned) for the whole row.
        DestIterator d(stripe.destRow);
        AlphaIterator a(stripe.alphaRow);
        if constexpr (plainDest)
          // Unsampled pixels are skipped and keep what the row held.
          pixelTransform.applyRowTo(&b.value[first], sampled, sx, sy, n,
                                    RowPointer<DestIterator>::of(d), &Traits::Channel::fromCorrected);
        else if constexpr (direct)
          pixelTransform.applyRowTo(&b.value[first], sampled, sx, sy, n, stripe.finished.data(),
                                    &Traits::Channel::fromCorrected);
        else
          correctRow<Traits>(pixelTransform, &b.value[first], sampled, sx, sy, n,
                             stripe.corrected.data());
        if constexpr (plainAlpha) {
          unsigned char* __restrict alpha = RowPointer<AlphaIterator>::of(a);
          const unsigned char* __restrict given = &b.alpha[first];
          for (std::size_t x = 0; x < n; ++x) alpha[x] = sampled[x] ? given[x] : 0;
        }
        if constexpr (!plainDest || !plainAlpha) {
          for (std::size_t x = 0; x < n; ++x, ++d.x, ++a.x) {
            if (!sampled[x]) {
              if constexpr (!plainAlpha) stripe.stripe.alphaAcc.set(static_cast<unsigned char>(0), a);
              continue;
            }
            if constexpr (!plainDest) {
              if constexpr (direct)
                stripe.stripe.destAcc.set(stripe.finished[x], d);
              else
                stripe.stripe.destAcc.set(Traits::toPixel(stripe.corrected[x]), d);
            }
            if constexpr (!plainAlpha) stripe.stripe.alphaAcc.set(b.alpha[first + x], a);
          }
        }
      }
      stripe.rowsDone.store(y - stripe.stripe.offset.y + 1, std::memory_order_release);
      ++stripe.destRow.y;
      ++stripe.alphaRow.y;
    }
  }

  // Every stripe's display catches up with the rows written. A display that refuses (the
  // run is cancelled) ends the remap: no more bands are claimed.
  void report() {
    if (reportFailed_) return;
    try {
      for (const std::unique_ptr<StripeState>& s : states_) {
        const int done = s->rowsDone.load(std::memory_order_acquire);
        for (; s->rowsReported < done; ++s->rowsReported) s->task.rowDone(s->rowsReported, s->rows);
      }
    } catch (...) {
      reportFailed_ = true;
      board_.abandon(std::current_exception());
    }
  }

  const Transform& transform_;
  vigra::Diff2D srcSize_;
  bool wrap_;
  MakeSampling makeSampling_;
  int width_;
  int xstart_;
  bool hdr_;
  bool positions_;
  int bandRows_ = 1;
  BandBoard board_;
  std::vector<std::unique_ptr<StripeState>> states_;
  bool reportFailed_ = false;
};

// What gives each thread of a remap its sampling policy, without and with a source alpha.
template <class Kernel, class SrcIterator, class SrcAccessor>
auto plainSamplings(SrcIterator upperLeft, SrcIterator lowerRight, SrcAccessor acc, bool wrap) {
  return [=] {
    return std::make_unique<PlainSampling<SrcIterator, SrcAccessor, Kernel>>(upperLeft, lowerRight,
                                                                             acc, wrap);
  };
}
template <class Kernel, class SrcIterator, class SrcAccessor, class MaskIterator, class MaskAccessor>
auto maskedSamplings(SrcIterator upperLeft, SrcIterator lowerRight, SrcAccessor acc,
                     MaskIterator maskUpperLeft, MaskAccessor maskAcc, bool wrap) {
  return [=] {
    return std::make_unique<MaskedSampling<SrcIterator, SrcAccessor, MaskIterator, MaskAccessor, Kernel>>(
        upperLeft, lowerRight, acc, maskUpperLeft, maskAcc, wrap);
  };
}

// One stripe, or the whole destination, remapped on the calling thread.
template <class MakeSampling, class DestIterator, class DestAccessor, class AlphaIterator,
          class AlphaAccessor, class Transform, class PixelTransform>
void remapRegionWith(MakeSampling makeSampling, DestIterator destUpperLeft,
                     DestIterator destLowerRight, DestAccessor destAcc,
                     AlphaIterator alphaUpperLeft, AlphaAccessor alphaAcc,
                     const Transform& transform, PixelTransform& pixelTransform,
                     vigra::Diff2D offset, vigra::Diff2D srcSize, bool wrap,
                     AppBase::MultiProgressDisplay& progress) {
  using Stripe = RemapStripe<DestIterator, DestAccessor, AlphaIterator, AlphaAccessor, PixelTransform>;
  const std::vector<Stripe> stripes{Stripe{destUpperLeft, destLowerRight, destAcc, alphaUpperLeft,
                                           alphaAcc, &pixelTransform, offset, &progress}};
  BandedRemap<Stripe, Transform, MakeSampling> remap(stripes, transform, srcSize, wrap,
                                                     std::move(makeSampling));
  remap.work(0, true);
  remap.finish();
}

}  // namespace detail

template <class SrcIterator, class SrcAccessor, class DestIterator, class DestAccessor,
          class Transform, class PixelTransform, class AlphaIterator, class AlphaAccessor,
          class Kernel>
void remapImageRegion(SrcIterator srcUpperLeft, SrcIterator srcLowerRight, SrcAccessor srcAcc,
                      DestIterator destUpperLeft, DestIterator destLowerRight, DestAccessor destAcc,
                      AlphaIterator alphaUpperLeft, AlphaAccessor alphaAcc,
                      const Transform& transform, PixelTransform& pixelTransform,
                      vigra::Diff2D offset, Kernel, bool wrap,
                      AppBase::MultiProgressDisplay& progress) {
  detail::remapRegionWith(
      detail::plainSamplings<Kernel>(srcUpperLeft, srcLowerRight, srcAcc, wrap), destUpperLeft, destLowerRight, destAcc, alphaUpperLeft, alphaAcc, transform, pixelTransform,
      offset, srcLowerRight - srcUpperLeft, wrap, progress);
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
                           AppBase::MultiProgressDisplay& progress) {
  detail::remapRegionWith(
      detail::maskedSamplings<Kernel>(srcUpperLeft, srcLowerRight, srcAcc, maskUpperLeft, maskAcc,
                                      wrap),
      destUpperLeft, destLowerRight, destAcc, alphaUpperLeft, alphaAcc, transform, pixelTransform,
      offset, srcLowerRight - srcUpperLeft, wrap, progress);
}

}  // namespace vigra_ext
