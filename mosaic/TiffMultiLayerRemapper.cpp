// The three output operations of TiffMultiLayerRemapper for every pixel type.
#include "mosaic/TiffMultiLayerRemapper.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "vigra_ext/impex/SampleConversion.h"
#include "vigra_ext/tiff/TiffLayerWriter.h"

namespace ZerivBase {
namespace Mosaic {

namespace {

// The layer's structure tags and rows: each pixel's components, then its alpha scaled by
// layerAlphaFactor. Rows are read top to bottom through const iterators, so cached images are
// not marked modified.
template <class Image, class Alpha>
void writeLayerPixels(const Image& image, const Alpha& alpha, TIFF* tiff) {
  using Bands = vigra_ext::PixelBands<typename Image::value_type>;
  using T = typename Bands::component_type;
  using Sample = vigra_ext::detail::TiffLayerSample<T>;
  // One more than the colour components, for alpha: 2 for grey, 4 for RGB.
  constexpr int samplesPerPixel = Bands::count + 1;
  // For 16-bit unsigned samples this is 65535 / 255 = 257, so mask 255 becomes 65535 and 128
  // becomes 32896.
  constexpr double factor = layerAlphaFactor<T>();

  const int width = image.width();
  const int height = image.height();
  vigra_ext::detail::setTiffLayerStructure(tiff, std::uint32_t(width), std::uint32_t(height), Sample::bits,
                                           samplesPerPixel, Sample::format);
  // libtiff derives this size from the structure tags, so they must be set first.
  const tmsize_t scanline = TIFFScanlineSize(tiff);
  // The pixel loop fills width * samplesPerPixel samples without a bounds check, so the row must
  // hold them all: 100 RGB pixels of 16 bits need 100 * 4 * 2 = 800 bytes.
  vigra_ext::detail::checkTiff(
      scanline > 0 && std::uint64_t(scanline) >= std::uint64_t(width) * samplesPerPixel * sizeof(T),
      "the scanline size");
  // Rounded up to whole samples, since libtiff reads a full scanline from the buffer: 801 bytes of
  // 2-byte samples give 401 elements.
  std::vector<T> row((std::size_t(scanline) + sizeof(T) - 1) / sizeof(T));

  // Both iterators advance together under the image's width and height, so the alpha must be at
  // least as large as the image.
  auto imageRow = image.upperLeft();
  auto alphaRow = alpha.upperLeft();
  const auto ia = image.accessor();
  const auto aa = alpha.accessor();
  for (int y = 0; y < height; ++y, ++imageRow.y, ++alphaRow.y) {
    auto pixel = imageRow.rowIterator();
    auto mask = alphaRow.rowIterator();
    T* out = row.data();
    for (int x = 0; x < width; ++x, ++pixel, ++mask) {
      const auto value = ia(pixel);
      for (int b = 0; b < Bands::count; ++b) *out++ = Bands::get(value, b);
      *out++ = vigra_ext::convertSample<T>(double(aa(mask)) * factor);
    }
    vigra_ext::detail::checkTiff(TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0) >= 0, "a scanline");
  }
}

}  // namespace

template <class ImageType, class AlphaType>
void TiffMultiLayerRemapper<ImageType, AlphaType>::openOutput(const PanoramaOptions& options) {
  // Must come before the name and flag are replaced, because closeOutput uses the old values to
  // remove a broken earlier file. In that case it throws and no new file is opened.
  closeOutput(options);  // a second run on the same object starts a new file
  m_fileName = this->m_basename + ".tif";
  m_broken = false;
  m_tiff = TIFFOpen(m_fileName.c_str(), "w");
  if (m_tiff == nullptr) throw std::runtime_error("could not create the layered TIFF file " + m_fileName);
}

template <class ImageType, class AlphaType>
void TiffMultiLayerRemapper<ImageType, AlphaType>::writeRemappedImage(Remapped& remapped, unsigned imageNumber,
                                                                      unsigned imageCount,
                                                                      const PanoramaOptions& options) {
  const vigra::Rect2D region = remapped.roi();
  // An empty region adds no page, yet numbering follows imageNumber: with three images and the
  // second one empty, the pages are 1 and 3 of 3.
  if (region.isEmpty()) return;
  if (m_tiff == nullptr) throw std::logic_error("layered TIFF: a layer was written before the file was opened");
  if (m_broken)
    throw std::runtime_error("layered TIFF " + m_fileName + ": an earlier layer failed, no more are written");
  // TIFF page numbers are 16-bit. Together the two tests keep imageNumber + 1 within 65535, so the
  // casts below lose nothing. A refusal here comes before m_broken is set and leaves the file
  // usable.
  if (imageCount > std::numeric_limits<std::uint16_t>::max() || imageNumber >= imageCount)
    throw std::runtime_error("layered TIFF: page " + std::to_string(imageNumber + 1) + " of " +
                             std::to_string(imageCount) + " cannot be numbered");
  // The canvas is the whole panorama, the frame the positions are measured in.
  const vigra::Size2D canvas(int(options.width), int(options.height));
  // Set before the first tag and cleared only after the flush, so an exception anywhere between
  // leaves it true. Later layers are then refused and closeOutput discards the file.
  m_broken = true;
  vigra_ext::writeTiffLayerTags(m_tiff, this->m_pano.imageAt(imageNumber).getFilename(), this->m_basename,
                                options.tiffCompression, std::uint16_t(imageNumber + 1), std::uint16_t(imageCount),
                                vigra::Diff2D(region.upperLeft()), canvas, remapped.iccProfile);
  const ImageType& image = remapped.m_image;
  const AlphaType& alpha = remapped.m_mask;
  writeLayerPixels(image, alpha, m_tiff);
  vigra_ext::flushTiffLayer(m_tiff);
  m_broken = false;
}

template <class ImageType, class AlphaType>
void TiffMultiLayerRemapper<ImageType, AlphaType>::closeOutput(const PanoramaOptions& options) {
  (void)options;
  // Closing twice, or without an open file, does nothing.
  if (m_tiff == nullptr) return;
  TIFF* tiff = m_tiff;
  // Cleared first, so the object already counts as closed if the throw below is reached.
  m_tiff = nullptr;
  // Closing comes before the removal because Windows does not normally delete a file that is still
  // open.
  TIFFClose(tiff);
  if (!m_broken) return;
  // Reset before throwing, so the error is reported once and the object can open a new file.
  m_broken = false;
  std::remove(m_fileName.c_str());
  throw std::runtime_error("layered TIFF " + m_fileName + " was removed: a layer could not be written");
}

#define ZERIV_MOSAIC_TIFF_LAYERS_INSTANTIATE_(Image, Alpha)                                                   \
  template void TiffMultiLayerRemapper<Image, Alpha>::openOutput(const PanoramaOptions&);                     \
  template void TiffMultiLayerRemapper<Image, Alpha>::writeRemappedImage(                                     \
      TiffMultiLayerRemapper<Image, Alpha>::Remapped&, unsigned, unsigned, const PanoramaOptions&);           \
  template void TiffMultiLayerRemapper<Image, Alpha>::closeOutput(const PanoramaOptions&);
// The member bodies exist only in this source file, so each pair in the type list needs its
// instances here; a pair left out would fail at link time.
ZERIV_MOSAIC_IMAGE_TYPES(ZERIV_MOSAIC_TIFF_LAYERS_INSTANTIATE_)

}  // namespace Mosaic
}  // namespace ZerivBase
