// The file rows of an image, with or without its 8-bit mask, placed on a larger canvas that
// is empty (zero pixels, zero alpha) everywhere else, written through vigra's encoder without
// building the canvas: every row is filled straight from the image's row, so a disk-backed
// image is fetched and pinned one row at a time and the empty parts cost a fill. Used by
// exportPlacedImageWithAlpha and exportPlacedImage (ExportImageWithAlpha.h). TIFF files go
// through TiffStripEncoder where it writes vigra's bytes, so the empty canvas becomes holes.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <vigra/codec.hxx>
#include <vigra/diff2d.hxx>
#include <vigra/error.hxx>
#include <vigra/imageinfo.hxx>
#include <vigra/impexbase.hxx>
#include <vigra/numerictraits.hxx>

#include "vigra_ext/impex/EncodedFileCheck.h"
#include "vigra_ext/impex/SampleConversion.h"
#include "vigra_ext/impex/TiffStripEncoder.h"

namespace vigra_ext {

namespace detail {

// The mask iterator and accessor of an image written without alpha.
struct NoMask {};

// Per image row, the columns [first, second) that may hold pixels; the rest of the row is
// empty (zero samples, zero mask) and is not read.
using RowSpans = std::vector<std::pair<int, int>>;

// The file rows of an image placed on a canvas, in file samples of type T. The conversions
// are those of vigra's export without range mapping, so the bytes match the export of the
// canvas-sized copy.
template <class T, class ImageIterator, class ImageAccessor, class MaskIterator, class MaskAccessor>
class PlacedRowWriter {
  using Bands = PixelBands<typename ImageAccessor::value_type>;
  using Component = typename Bands::component_type;
  using Cast = vigra::detail::RequiresExplicitCast<T>;
  static constexpr bool kWithMask = !std::is_same_v<MaskIterator, NoMask>;
  static constexpr int kImageBands = Bands::count;
  static constexpr int kBands = kImageBands + (kWithMask ? 1 : 0);

 public:
  static constexpr int bands() { return kBands; }

  PlacedRowWriter(ImageIterator image, ImageAccessor imageAccessor, MaskIterator mask, MaskAccessor maskAccessor,
                  const vigra::Rect2D& placed, const RowSpans* spans = nullptr)
      : image_(image), imageAcc_(imageAccessor), mask_(mask), maskAcc_(maskAccessor), placed_(placed), spans_(spans) {
    for (int b = 0; b < kImageBands; ++b) empty_[b] = Cast::cast(Component());
    if constexpr (kWithMask) empty_[kImageBands] = maskSample(0);
    static const T zeros[kBands] = {};
    emptyIsZeroBytes_ = std::memcmp(empty_, zeros, sizeof(empty_)) == 0;
  }

  template <class Encoder>
  void write(Encoder& encoder, const vigra::Size2D& canvas) {
    encoder.setWidth(static_cast<unsigned>(canvas.x));
    encoder.setHeight(static_cast<unsigned>(canvas.y));
    encoder.setNumBands(kBands);
    encoder.finalizeSettings();
    step_ = encoder.getOffset();  // valid only after finalizeSettings
    for (int y = 0; y < canvas.y; ++y) {
      for (int b = 0; b < kBands; ++b) line_[b] = static_cast<T*>(encoder.currentScanlineOfBand(b));
      interleaved_ = step_ == kBands;
      for (int b = 1; b < kBands; ++b) interleaved_ = interleaved_ && line_[b] == line_[0] + b;
      int from = 0, to = 0;  // the image columns this row copies
      const bool imageRow = y >= placed_.top() && y < placed_.bottom();
      if (imageRow) {
        to = placed_.width();
        if (spans_) {
          const auto& span = (*spans_)[std::size_t(y - placed_.top())];
          from = std::clamp(span.first, 0, to);
          to = std::clamp(span.second, from, to);
        }
        if (from < to) {
          fillEmpty(0, placed_.left() + from);
          copyImageRow(from, to);
          fillEmpty(placed_.left() + to, canvas.x);
        }
        // The iterators never step past the image's last row: a disk-backed one would fetch it.
        if (y + 1 < placed_.bottom()) {
          ++image_.y;
          if constexpr (kWithMask) ++mask_.y;
        }
      }
      if (from >= to) {
        // An empty row: the strip encoder takes it without its samples.
        if constexpr (std::is_same_v<Encoder, TiffStripEncoder>) {
          if (emptyIsZeroBytes_) {
            encoder.emptyScanline();
            continue;
          }
        }
        fillEmpty(0, canvas.x);
      }
      encoder.nextScanline();
    }
  }

 private:
  void fillEmpty(int from, int to) {
    if (from >= to) return;
    if (interleaved_ && emptyIsZeroBytes_) {
      std::memset(line_[0] + std::ptrdiff_t(from) * step_, 0, std::size_t(to - from) * step_ * sizeof(T));
      return;
    }
    for (int b = 0; b < kBands; ++b)
      for (std::ptrdiff_t x = from; x < to; ++x) line_[b][x * step_] = empty_[b];
  }

  // Image columns [from, to).
  void copyImageRow(int from, int to) {
    const std::ptrdiff_t x0 = placed_.left() + from, x1 = placed_.left() + to;
    if (x0 >= x1) return;
    auto is = image_.rowIterator() + from;
    for (std::ptrdiff_t x = x0; x < x1; ++x, ++is) {
      const auto pixel = imageAcc_(is);
      for (int b = 0; b < kImageBands; ++b) line_[b][x * step_] = Cast::cast(Bands::get(pixel, b));
    }
    if constexpr (kWithMask) {
      auto ms = mask_.rowIterator() + from;
      for (std::ptrdiff_t x = x0; x < x1; ++x, ++ms) line_[kImageBands][x * step_] = maskSample(maskAcc_(ms));
    }
  }

  // An 8-bit mask is scaled to the alpha of the image's component type; a mask of that type
  // holds the alpha already (for 8-bit images the two are the same).
  template <class M>
  static T maskSample(M m) {
    if constexpr (std::is_same_v<M, Component>) return Cast::cast(m);
    else return Cast::cast(AlphaScaleTraits<Component>::toSample(vigra::UInt8(m)));
  }

  ImageIterator image_;
  ImageAccessor imageAcc_;
  MaskIterator mask_;
  MaskAccessor maskAcc_;
  vigra::Rect2D placed_;
  const RowSpans* spans_;
  T empty_[kBands];
  bool emptyIsZeroBytes_ = false;
  T* line_[kBands] = {};
  std::ptrdiff_t step_ = 0;
  bool interleaved_ = false;
};

// One run of the export: the encoder, pixel type and band checks of vigra's export, then the
// rows. Only what vigra writes without mapping the value range can be written: a file type
// narrower than the image's, or a forced mapping other than the identity, is refused.
template <class ImageIterator, class ImageAccessor, class MaskIterator, class MaskAccessor>
void exportPlacedOnce(ImageIterator image, ImageAccessor imageAccessor, MaskIterator mask, MaskAccessor maskAccessor,
                      const vigra::Rect2D& placed, const vigra::Size2D& canvas, const vigra::ImageExportInfo& info,
                      const RowSpans* spans = nullptr) {
  using Component = typename PixelBands<typename ImageAccessor::value_type>::component_type;
  std::string pixelType(info.getPixelType());
  const bool identity = info.hasForcedRangeMapping() && info.getFromMin() < info.getFromMax() &&
                        info.getFromMin() == info.getToMin() && info.getFromMax() == info.getToMax();
  const auto writeWith = [&](auto& encoder) {
    const bool downcast =
        vigra::negotiatePixelType(encoder.getFileType(), vigra::TypeAsString<Component>::result(), pixelType);
    if ((downcast || info.hasForcedRangeMapping()) && !identity)
      throw std::invalid_argument("a placed image is written without range mapping, but " + pixelType + " would need it");
    encoder.setPixelType(pixelType);
    const auto run = [&](auto sample) {
      using T = decltype(sample);
      PlacedRowWriter<T, ImageIterator, ImageAccessor, MaskIterator, MaskAccessor> rows(image, imageAccessor, mask,
                                                                                       maskAccessor, placed, spans);
      vigra_precondition(vigra::isBandNumberSupported(encoder.getFileType(), rows.bands()),
                         "exportImage(): file format does not support requested number of bands (color channels)");
      rows.write(encoder, canvas);
    };
    switch (vigra::detail::pixel_t_of_string(pixelType)) {
      case vigra::UNSIGNED_INT_8: run(vigra::UInt8()); break;
      case vigra::UNSIGNED_INT_16: run(vigra::UInt16()); break;
      case vigra::UNSIGNED_INT_32: run(vigra::UInt32()); break;
      case vigra::SIGNED_INT_16: run(vigra::Int16()); break;
      case vigra::SIGNED_INT_32: run(vigra::Int32()); break;
      case vigra::IEEE_FLOAT_32: run(float()); break;
      case vigra::IEEE_FLOAT_64: run(double()); break;
    }
    encoder.close();
  };
  using Writer = PlacedRowWriter<vigra::UInt8, ImageIterator, ImageAccessor, MaskIterator, MaskAccessor>;
  if (Writer::bands() <= 4 && TiffStripEncoder::accepts(info)) {
    TiffStripEncoder encoder(info);
    writeWith(encoder);
  } else {
    std::unique_ptr<vigra::Encoder> encoder(vigra::encoder(info));
    writeWith(*encoder);
    const std::string type = encoder->getFileType();
    errno = 0;
    encoder.reset();  // vigra's encoders flush and close their files only here, unchecked
    checkEncodedFile(info.getFileName(), type, errno);
  }
}

}  // namespace detail
}  // namespace vigra_ext
