// Layered TIFF: every remapped image is one directory (page) of the file, placed on the
// panorama canvas by its position tags, with its alpha as an extra sample. For each layer the
// caller runs writeTiffLayerTags, writeTiffLayerWithAlpha, then flushTiffLayer. Every libtiff
// call is checked; a failure throws std::runtime_error and the file must be discarded.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <tiffio.h>

#include <vigra/diff2d.hxx>
#include <vigra/imageinfo.hxx>
#include <vigra/utilities.hxx>

#include "vigra_ext/impex/SampleConversion.h"

namespace vigra_ext {

// The Compression tag for a compression name: "LZW" 5, "DEFLATE" 32946, "PACKBITS" 32773,
// any other name (also the empty one) none. libtiff cannot write old-style JPEG (6), so
// "JPEG" and codecs this libtiff lacks are written uncompressed with a "WARN: " line.
std::uint16_t tiffLayerCompression(const std::string& name);

// Placement, names, compression and colour profile of one layer. Pages count from 1; with
// more than one page, every page after the first starts a new directory, and the page carries
// NewSubfileType and PageNumber. Offset and canvas are in panorama pixels.
void writeTiffLayerTags(TIFF* tiff, const std::string& pageName, const std::string& documentName,
                        const std::string& compression, std::uint16_t page, std::uint16_t numberOfPages,
                        vigra::Diff2D offset, vigra::Size2D canvas,
                        const vigra::ImageExportInfo::ICCProfile& iccProfile);

// Writes the directory of the layer just written (libtiff's flush).
void flushTiffLayer(TIFF* tiff);

namespace detail {

void checkTiff(bool ok, const char* what);

// Sample format and alpha sample of a layer of component type T. The integer scales are
// those of the alpha band of every file (AlphaScaleTraits); real layers multiply by the
// single-precision value nearest to 1/255 in double precision, so 255 gives 1.0 as float.
template <class T>
struct TiffLayerSample {
  static constexpr std::uint16_t bits = sizeof(T) * 8;
  static constexpr std::uint16_t format = std::is_floating_point_v<T> ? SAMPLEFORMAT_IEEEFP
                                          : std::is_signed_v<T>       ? SAMPLEFORMAT_INT
                                                                      : SAMPLEFORMAT_UINT;
  static T alpha(vigra::UInt8 a) {
    if constexpr (std::is_floating_point_v<T>) {
      return static_cast<T>(static_cast<double>(a) * static_cast<double>(1.0f / 255.0f));
    } else {
      return AlphaScaleTraits<T>::toSample(a);
    }
  }
};

void setTiffLayerStructure(TIFF* tiff, std::uint32_t width, std::uint32_t height, std::uint16_t bits,
                           std::uint16_t samplesPerPixel, std::uint16_t sampleFormat);

}  // namespace detail

// The structure tags and the pixel rows of one layer: each pixel's image components, then its
// alpha converted to the component type. One row in memory at a time; rows are fetched top to
// bottom through the iterators, so cached images are read without being marked modified.
template <class ImageIterator, class ImageAccessor, class AlphaIterator, class AlphaAccessor>
void writeTiffLayerWithAlpha(vigra::triple<ImageIterator, ImageIterator, ImageAccessor> image,
                             std::pair<AlphaIterator, AlphaAccessor> alpha, TIFF* tiff) {
  using Bands = PixelBands<typename ImageAccessor::value_type>;
  using T = typename Bands::component_type;
  using Sample = detail::TiffLayerSample<T>;
  constexpr int samplesPerPixel = Bands::count + 1;

  const int width = image.second.x - image.first.x;
  const int height = image.second.y - image.first.y;
  if (width <= 0 || height <= 0)
    throw std::runtime_error("writeTiffLayerWithAlpha(): the layer has no pixels");
  detail::setTiffLayerStructure(tiff, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                Sample::bits, samplesPerPixel, Sample::format);

  const std::uint64_t rowBytes = std::uint64_t(width) * samplesPerPixel * sizeof(T);
  const tmsize_t scanline = TIFFScanlineSize(tiff);
  detail::checkTiff(scanline > 0 && std::uint64_t(scanline) >= rowBytes, "the scanline size");
  std::vector<T> row((std::size_t(scanline) + sizeof(T) - 1) / sizeof(T));

  ImageIterator imageRow = image.first;
  AlphaIterator alphaRow = alpha.first;
  for (int y = 0; y < height; ++y, ++imageRow.y, ++alphaRow.y) {
    auto pixel = imageRow.rowIterator();
    auto mask = alphaRow.rowIterator();
    T* out = row.data();
    for (int x = 0; x < width; ++x, ++pixel, ++mask) {
      const auto value = image.third(pixel);
      for (int b = 0; b < Bands::count; ++b) *out++ = Bands::get(value, b);
      *out++ = Sample::alpha(alpha.second(mask));
    }
    detail::checkTiff(TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) >= 0,
                      "a scanline");
  }
}

}  // namespace vigra_ext

#include "vigra_ext/impex/ImageRangeTypes.h"
#include "vigra_ext/impex/ImpexPixelTypes.h"

// Instances, built once in the library: in-memory images with an in-memory alpha, and the
// disk-backed RGB images with a disk-backed alpha (read-only iterators).
#define VIGRA_EXT_TIFF_LAYER_(ImageIt, ImageAcc, AlphaIt, AlphaAcc) \
  void vigra_ext::writeTiffLayerWithAlpha(vigra::triple<ImageIt, ImageIt, ImageAcc>, std::pair<AlphaIt, AlphaAcc>, TIFF*)
#define VIGRA_EXT_TIFF_LAYER_MEMORY(T)                                                         \
  VIGRA_EXT_TIFF_LAYER_(vigra_ext::MemoryConstIterator<T>, vigra_ext::MemoryConstAccessor<T>, \
                        vigra_ext::MemoryConstIterator<vigra::UInt8>, vigra_ext::MemoryConstAccessor<vigra::UInt8>)
#define VIGRA_EXT_TIFF_LAYER_CACHED(T)                                                         \
  VIGRA_EXT_TIFF_LAYER_(vigra_ext::CachedConstIterator<T>, vigra_ext::CachedConstAccessor<T>, \
                        vigra_ext::CachedConstIterator<vigra::UInt8>, vigra_ext::CachedConstAccessor<vigra::UInt8>)
#define VIGRA_EXT_EXTERN_TIFF_LAYER_(T) extern template VIGRA_EXT_TIFF_LAYER_MEMORY(T);
VIGRA_EXT_MEMORY_PIXEL_TYPES(VIGRA_EXT_EXTERN_TIFF_LAYER_)
#undef VIGRA_EXT_EXTERN_TIFF_LAYER_
#define VIGRA_EXT_EXTERN_TIFF_LAYER_(T) extern template VIGRA_EXT_TIFF_LAYER_CACHED(T);
VIGRA_EXT_CACHED_RGB_PIXEL_TYPES(VIGRA_EXT_EXTERN_TIFF_LAYER_)
#undef VIGRA_EXT_EXTERN_TIFF_LAYER_
