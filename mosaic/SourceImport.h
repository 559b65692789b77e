// Reading a source file into a stitch run's container with its values mapped onto the
// container's range: the import (with its alpha band when the file has one), then a scaling
// by the two types' full-scale values. A file wider than the container (16-bit into 8-bit,
// real into integer) is read at its own type and mapped per sample, so that its range
// survives instead of being cut by the conversion while reading.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <vigra/codec.hxx>
#include <vigra/error.hxx>
#include <vigra/imageinfo.hxx>
#include <vigra/impex.hxx>
#include <vigra/sized_int.hxx>

#include "mosaic/PixelTypeMaxValue.h"
#include "vigra_ext/impex/ImportImageWithAlpha.h"
#include "vigra_ext/impex/SampleConversion.h"

namespace ZerivBase {
namespace Mosaic {

template <class Image>
using ImageComponent = typename vigra_ext::PixelBands<typename Image::value_type>::component_type;

// The full-scale value of the container's component type (1 for real types).
template <class Image>
double referenceMaximum() {
  return pixelTypeMaxValue(vigra::TypeAsString<ImageComponent<Image>>::result());
}

// Whether the conversion while reading would cut the file's values.
template <class Image>
bool fileIsWiderThan(const std::string& filePixelType) {
  if constexpr (std::is_floating_point_v<ImageComponent<Image>>) {
    return false;
  } else {
    return filePixelType == "FLOAT" || filePixelType == "DOUBLE" ||
           pixelTypeMaxValue(filePixelType) > referenceMaximum<Image>();
  }
}

// Multiplies every channel by factor, rounding and clamping into integer types.
template <class Image>
void scalePixelValues(Image& image, double factor) {
  using Bands = vigra_ext::PixelBands<typename Image::value_type>;
  auto row = image.upperLeft();
  for (int y = 0; y < image.height(); ++y, ++row.y) {
    auto it = row.rowIterator();
    for (int x = 0; x < image.width(); ++x, ++it) {
      auto pixel = *it;
      for (int b = 0; b < Bands::count; ++b)
        Bands::set(pixel, b, vigra_ext::convertSample<ImageComponent<Image>>(double(Bands::get(pixel, b)) * factor));
      *it = pixel;
    }
  }
}

namespace detail {

// Every scanline of the decoder, sample type S, into image (and alpha when withAlpha), each
// colour sample multiplied by factor and rounded and clamped into the container.
template <class S, class Image, class Alpha>
void readScaledBands(vigra::Decoder& decoder, Image& image, Alpha& alpha, bool withAlpha, double factor) {
  using Bands = vigra_ext::PixelBands<typename Image::value_type>;
  const int width = static_cast<int>(decoder.getWidth());
  const int height = static_cast<int>(decoder.getHeight());
  const unsigned step = decoder.getOffset();
  auto imageRow = image.upperLeft();
  // An alpha without pixels has no iterator to take.
  auto alphaRow = withAlpha ? alpha.upperLeft() : typename Alpha::traverser();
  for (int y = 0; y < height; ++y, ++imageRow.y) {
    decoder.nextScanline();
    const S* samples[Bands::count + 1];
    for (int b = 0; b < Bands::count + (withAlpha ? 1 : 0); ++b)
      samples[b] = static_cast<const S*>(decoder.currentScanlineOfBand(static_cast<unsigned>(b)));
    auto it = imageRow.rowIterator();
    for (int x = 0; x < width; ++x, ++it) {
      auto pixel = *it;
      for (int b = 0; b < Bands::count; ++b)
        Bands::set(pixel, b,
                   vigra_ext::convertSample<ImageComponent<Image>>(double(samples[b][std::size_t(x) * step]) * factor));
      *it = pixel;
    }
    if (withAlpha) {
      auto a = alphaRow.rowIterator();
      for (int x = 0; x < width; ++x, ++a) *a = vigra_ext::alphaFromSample(samples[Bands::count][std::size_t(x) * step]);
      ++alphaRow.y;
    }
  }
}

template <class... Samples, class Image, class Alpha>
bool readScaledOfFirstMatch(vigra::Decoder& decoder, const std::string& type, Image& image, Alpha& alpha,
                            bool withAlpha, double factor) {
  return ((type == vigra::TypeAsString<Samples>::result() &&
           (readScaledBands<Samples>(decoder, image, alpha, withAlpha, factor), true)) ||
          ...);
}

}  // namespace detail

// Reads a file whose values the container cannot hold, mapping the file's full scale onto
// the container's. Image (and alpha, when the file has an extra band) are sized to the file.
template <class Image, class Alpha>
void importWiderFile(vigra::Decoder& decoder, Image& image, Alpha& alpha) {
  using Bands = vigra_ext::PixelBands<typename Image::value_type>;
  const int extra = static_cast<int>(decoder.getNumExtraBands());
  if (extra > 1) throw std::runtime_error("Images with two or more channel are not supported");
  vigra_precondition(static_cast<int>(decoder.getNumBands()) - extra == Bands::count,
                     "importImage(): number of bands (color channels) in file and destination image differ.");
  const double factor = referenceMaximum<Image>() / pixelTypeMaxValue(decoder.getPixelType());
  const bool known = detail::readScaledOfFirstMatch<vigra::UInt8, vigra::Int16, vigra::UInt16,
                                                    vigra::Int32, vigra::UInt32, float, double>(
      decoder, decoder.getPixelType(), image, alpha, extra == 1, factor);
  vigra_precondition(known, "invalid pixeltype");
  decoder.close();
}

// The pixels (and alpha) of the file open in decoder (vigra_ext::openSourceDecoder, which
// turns libtiff's read errors into exceptions), in the container's range. The alpha is
// read only when it was sized (the file has an extra band).
template <class Image, class Alpha>
void importSourcePixels(vigra::Decoder& decoder, Image& image, Alpha& alpha) {
  const std::string fileType = decoder.getPixelType();
  if (fileIsWiderThan<Image>(fileType)) {
    importWiderFile(decoder, image, alpha);
    return;
  }
  if (alpha.width() > 0)
    vigra_ext::importImageWithAlpha(decoder, vigra::destImage(image), vigra::destImage(alpha));
  else
    vigra_ext::importPixels(decoder, vigra::destImage(image));
  const double m = pixelTypeMaxValue(fileType);
  const double M = referenceMaximum<Image>();
  if (m != M) scalePixelValues(image, M / m);
}

}  // namespace Mosaic
}  // namespace ZerivBase
