// Reading an image file together with an 8-bit alpha image: a file with exactly one band
// beyond its colour bands gives that band as alpha, a file without one gets alpha 255, any
// other layout is refused. Samples go straight from the decoder's scanlines into the two
// destinations (sized to the file by the caller). Integer samples saturate into narrower
// types; real samples round and clamp.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <vigra/error.hxx>
#include <vigra/imageinfo.hxx>
#include <vigra/impex.hxx>
#include <vigra/initimage.hxx>

#include "vigra_ext/impex/ImageAlphaAccessor.h"
#include "vigra_ext/impex/SourceDecoder.h"

namespace vigra_ext {

namespace detail {

// Wraps a destination accessor so that vigra's plain import saturates instead of wrapping.
template <class Accessor>
class SaturatingAccessor {
  using Bands = PixelBands<typename Accessor::value_type>;

 public:
  using value_type = typename Accessor::value_type;
  explicit SaturatingAccessor(Accessor a) : acc_(a) {}

  template <class Iterator>
  unsigned size(const Iterator&) const { return Bands::count; }

  template <class V, class Iterator>
  void set(V v, const Iterator& i) const {
    acc_.set(convertSample<typename Bands::component_type>(v), i);
  }
  template <class V, class Iterator>
  void setComponent(V v, const Iterator& i, int band) const {
    auto pixel = acc_(i);
    Bands::set(pixel, band, convertSample<typename Bands::component_type>(v));
    acc_.set(pixel, i);
  }
  template <class Iterator>
  value_type operator()(const Iterator& i) const { return acc_(i); }

 private:
  Accessor acc_;
};

}  // namespace detail

// The band reader of one sample type S: every scanline of the decoder into image and alpha.
template <class S, class ImageIterator, class ImageAccessor, class AlphaIterator, class AlphaAccessor>
void readBandsWithAlpha(vigra::Decoder& decoder, std::pair<ImageIterator, ImageAccessor> image,
                        std::pair<AlphaIterator, AlphaAccessor> alpha) {
  using View = ImageAlphaAccessor<ImageIterator, ImageAccessor, AlphaIterator, AlphaAccessor>;
  vigra_precondition(decoder.getNumBands() == static_cast<unsigned>(View::bands),
                     "importImage(): number of bands (color channels) in file and destination image differ.");
  const int width = static_cast<int>(decoder.getWidth());
  const int height = static_cast<int>(decoder.getHeight());
  const unsigned step = decoder.getOffset();
  ImageIterator imageRow = image.first;
  AlphaIterator alphaRow = alpha.first;
  for (int y = 0; y < height; ++y, ++imageRow.y, ++alphaRow.y) {
    decoder.nextScanline();
    const S* samples[View::bands];
    for (int b = 0; b < View::bands; ++b)
      samples[b] = static_cast<const S*>(decoder.currentScanlineOfBand(static_cast<unsigned>(b)));
    const View row(imageRow, image.second, alphaRow, alpha.second);
    for (int x = 0; x < width; ++x) {
      const vigra::Diff2D at(x, 0);
      for (int b = 0; b < View::bands; ++b) row.setComponent(samples[b][std::size_t(x) * step], at, b);
    }
  }
}

namespace detail {

// Runs the band reader of the first sample type whose name the decoder reports.
template <class... Samples, class ImageDest, class AlphaDest>
bool readBandsOfFirstMatch(vigra::Decoder& decoder, const std::string& type, ImageDest image, AlphaDest alpha) {
  return ((type == vigra::TypeAsString<Samples>::result() &&
           (readBandsWithAlpha<Samples>(decoder, image, alpha), true)) ||
          ...);
}

}  // namespace detail

// The typed read of a file with one extra band.
template <class ImageIterator, class ImageAccessor, class AlphaIterator, class AlphaAccessor>
void importImageWithAlphaByPixelType(vigra::Decoder& decoder, std::pair<ImageIterator, ImageAccessor> image,
                                     std::pair<AlphaIterator, AlphaAccessor> alpha) {
  const bool known = detail::readBandsOfFirstMatch<vigra::UInt8, vigra::Int16, vigra::UInt16, vigra::Int32,
                                                   vigra::UInt32, float, double>(
      decoder, decoder.getPixelType(), image, alpha);
  vigra_precondition(known, "invalid pixeltype");
  decoder.close();
}

// vigra's importImage from a decoder already open: every scanline into the destination, grey
// files into every band of a colour one.
template <class ImageIterator, class ImageAccessor>
void importPixels(vigra::Decoder& decoder, std::pair<ImageIterator, ImageAccessor> image) {
  using Scalar = typename vigra::NumericTraits<typename ImageAccessor::value_type>::isScalar;
  constexpr bool scalar = std::is_same_v<Scalar, vigra::VigraTrueType>;
  if constexpr (!scalar)
    vigra_precondition(decoder.getNumBands() == image.second.size(image.first) || decoder.getNumBands() == 1,
                       "importImage(): Number of channels in input and destination image don't match.");
  const auto read = [&](auto sample) {
    using S = decltype(sample);
    if constexpr (scalar)
      vigra::detail::read_image_band<S>(&decoder, image.first, image.second);
    else
      vigra::detail::read_image_bands<S>(&decoder, image.first, image.second);
    return true;
  };
  const std::string type = decoder.getPixelType();
  const bool known = (type == "UINT8" && read(vigra::UInt8())) || (type == "UINT16" && read(vigra::UInt16())) ||
                     (type == "UINT32" && read(vigra::UInt32())) || (type == "INT16" && read(vigra::Int16())) ||
                     (type == "INT32" && read(vigra::Int32())) || (type == "FLOAT" && read(float())) ||
                     (type == "DOUBLE" && read(double()));
  vigra_precondition(known, "invalid pixeltype");
  decoder.close();
}

// The entry for a decoder already open: image and alpha destinations sized to its width and
// height.
template <class ImageIterator, class ImageAccessor, class AlphaIterator, class AlphaAccessor>
void importImageWithAlpha(vigra::Decoder& decoder, std::pair<ImageIterator, ImageAccessor> image,
                          std::pair<AlphaIterator, AlphaAccessor> alpha) {
  const unsigned extra = decoder.getNumExtraBands();
  if (extra == 1) {
    importImageWithAlphaByPixelType(decoder, image, alpha);
  } else if (extra == 0) {
    const vigra::Size2D size(int(decoder.getWidth()), int(decoder.getHeight()));
    importPixels(decoder, std::make_pair(image.first, detail::SaturatingAccessor<ImageAccessor>(image.second)));
    vigra::initImage(alpha.first, alpha.first + size, alpha.second, vigra::UInt8(255));
  } else {
    throw std::runtime_error("Images with two or more channel are not supported");
  }
}

// The entry: image and alpha destinations already sized to the file's width and height. The
// file is read through openSourceDecoder.
template <class ImageIterator, class ImageAccessor, class AlphaIterator, class AlphaAccessor>
void importImageWithAlpha(const vigra::ImageImportInfo& info, std::pair<ImageIterator, ImageAccessor> image,
                          std::pair<AlphaIterator, AlphaAccessor> alpha) {
  if (info.numExtraBands() > 1) throw std::runtime_error("Images with two or more channel are not supported");
  const std::unique_ptr<vigra::Decoder> decoder = openSourceDecoder(info.getFileName());
  importImageWithAlpha(*decoder, image, alpha);
}

}  // namespace vigra_ext

#include "vigra_ext/impex/ImpexPixelTypes.h"
#include "vigra_ext/impex/ImageRangeTypes.h"

// Instances of the in-memory pixel types, built once in the library.
#define VIGRA_EXT_IMPORT_WITH_ALPHA_MEMORY(T)                                             \
  void vigra_ext::importImageWithAlpha(const vigra::ImageImportInfo&, vigra_ext::MemoryDest<T>, \
                                       vigra_ext::MemoryDest<vigra::UInt8>)
// Disk-backed RGB images with a disk-backed alpha.
#define VIGRA_EXT_IMPORT_WITH_ALPHA_CACHED(T)                                             \
  void vigra_ext::importImageWithAlpha(const vigra::ImageImportInfo&, vigra_ext::CachedDest<T>, \
                                       vigra_ext::CachedDest<vigra::UInt8>)
#define VIGRA_EXT_EXTERN_IMPORT_(T) extern template VIGRA_EXT_IMPORT_WITH_ALPHA_MEMORY(T);
VIGRA_EXT_MEMORY_PIXEL_TYPES(VIGRA_EXT_EXTERN_IMPORT_)
#undef VIGRA_EXT_EXTERN_IMPORT_
#define VIGRA_EXT_EXTERN_IMPORT_(T) extern template VIGRA_EXT_IMPORT_WITH_ALPHA_CACHED(T);
VIGRA_EXT_CACHED_RGB_PIXEL_TYPES(VIGRA_EXT_EXTERN_IMPORT_)
#undef VIGRA_EXT_EXTERN_IMPORT_
