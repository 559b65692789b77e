// Writing images through vigra's codecs: with their 8-bit mask as one extra band
// (exportImageWithAlpha, also placed on a larger empty canvas), or plain; both through one compression fallback that rewrites a
// TIFF uncompressed when the codec cannot write the requested compression.
#pragma once

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include <vigra/codec.hxx>
#include <vigra/diff2d.hxx>
#include <vigra/imageinfo.hxx>
#include <vigra/impex.hxx>

#include "vigra_ext/impex/EncodedFileCheck.h"
#include "vigra_ext/impex/PlacedRowWriter.h"

namespace vigra_ext {

// vigra 1.11's TIFF codec takes an empty compression as LZW; this name writes no compression.
constexpr const char* kUncompressedTiff = "NONE";

// Runs exportOnce(info); when it throws vigra's TIFF compression exception, sets the caller's
// info to no compression and runs it once more. The second run is not guarded, and no other
// exception is caught. The caller's info keeps the uncompressed setting.
template <class ExportOnce>
void runWithCompressionFallback(vigra::ImageExportInfo& info, ExportOnce&& exportOnce) {
  try {
    exportOnce(static_cast<const vigra::ImageExportInfo&>(info));
  } catch (vigra::Encoder::TIFFCompressionException&) {
    info.setCompression(kUncompressedTiff);
    exportOnce(static_cast<const vigra::ImageExportInfo&>(info));
  }
}

namespace detail {

// One run of vigra's export. vigra::exportImage would retry by itself on a copy of the info,
// hiding the retry from the caller's info; its single-run worker is called instead.
template <class Iterator, class Accessor>
void exportImageOnce(Iterator upperLeft, Iterator lowerRight, Accessor accessor,
                     const vigra::ImageExportInfo& info) {
  using IsScalar = typename vigra::NumericTraits<typename Accessor::value_type>::isScalar;
  errno = 0;
  vigra::detail::exportImage(upperLeft, lowerRight, accessor, info, IsScalar());
  checkEncodedFile(info.getFileName(), encoderFileType(info), errno);
}

// The image's rectangle on the canvas; std::invalid_argument when it does not lie within.
inline vigra::Rect2D placedWithin(const vigra::Diff2D& size, const vigra::Diff2D& offset, const vigra::Size2D& canvas) {
  const vigra::Rect2D placed{vigra::Point2D(offset), vigra::Size2D(size)};
  if (size.x < 0 || size.y < 0 || offset.x < 0 || offset.y < 0 || placed.right() > canvas.x ||
      placed.bottom() > canvas.y)
    throw std::invalid_argument("the image does not lie within the canvas it is written on");
  return placed;
}

}  // namespace detail

// The library's ordinary export of a range (with its own choice of conversions) behind the
// compression fallback.
template <class Iterator, class Accessor>
void exportImageWithCompressionFallback(Iterator upperLeft, Iterator lowerRight, Accessor accessor,
                                        vigra::ImageExportInfo& info) {
  runWithCompressionFallback(info, [&](const vigra::ImageExportInfo& run) {
    detail::exportImageOnce(upperLeft, lowerRight, accessor, run);
  });
}

template <class Iterator, class Accessor>
void exportImageWithCompressionFallback(vigra::triple<Iterator, Iterator, Accessor> image,
                                        vigra::ImageExportInfo& info) {
  exportImageWithCompressionFallback(image.first, image.second, image.third, info);
}

// An image and its mask as one file of n + 1 bands, the mask last (an 8-bit mask scaled to the
// image's component type, a mask of that type as it is), the image's upper-left pixel at offset
// on a file of canvas size that is empty (zero pixels, zero alpha) elsewhere; no canvas-sized
// copy is made. The info's position and canvas tags are written as set. Every band is
// converted to the file's pixel type on its own, without range mapping: a real value written to
// an integer type rounds half away from zero and clamps. The mask must cover the image's
// width x height from maskUpperLeft. Throws std::invalid_argument when the image does not lie
// within the canvas.
template <class ImageIterator, class ImageAccessor, class MaskIterator, class MaskAccessor>
void exportPlacedImageWithAlpha(ImageIterator imageUpperLeft, ImageIterator imageLowerRight,
                                ImageAccessor imageAccessor, MaskIterator maskUpperLeft, MaskAccessor maskAccessor,
                                vigra::Diff2D offset, vigra::Size2D canvas, vigra::ImageExportInfo& info) {
  const vigra::Rect2D placed = detail::placedWithin(imageLowerRight - imageUpperLeft, offset, canvas);
  runWithCompressionFallback(info, [&](const vigra::ImageExportInfo& run) {
    // Equal forced ranges: what vigra's export would need to write the bands unscaled.
    vigra::ImageExportInfo identity(run);
    identity.setForcedRangeMapping(0.0, 1.0, 0.0, 1.0);
    detail::exportPlacedOnce(imageUpperLeft, imageAccessor, maskUpperLeft, maskAccessor, placed, canvas, identity);
  });
}

// The image alone, placed the same way, in its own bands. It is written unscaled, so the
// file's pixel type must hold the image's type (else std::invalid_argument).
template <class ImageIterator, class ImageAccessor>
void exportPlacedImage(ImageIterator imageUpperLeft, ImageIterator imageLowerRight, ImageAccessor imageAccessor,
                       vigra::Diff2D offset, vigra::Size2D canvas, vigra::ImageExportInfo& info) {
  const vigra::Rect2D placed = detail::placedWithin(imageLowerRight - imageUpperLeft, offset, canvas);
  runWithCompressionFallback(info, [&](const vigra::ImageExportInfo& run) {
    detail::exportPlacedOnce(imageUpperLeft, imageAccessor, detail::NoMask(), detail::NoMask(), placed, canvas, run);
  });
}

// The image and its mask alone: a canvas of the image's size.
template <class ImageIterator, class ImageAccessor, class MaskIterator, class MaskAccessor>
void exportImageWithAlpha(ImageIterator imageUpperLeft, ImageIterator imageLowerRight, ImageAccessor imageAccessor,
                          MaskIterator maskUpperLeft, MaskAccessor maskAccessor, vigra::ImageExportInfo& info) {
  const vigra::Diff2D size = imageLowerRight - imageUpperLeft;
  exportPlacedImageWithAlpha(imageUpperLeft, imageLowerRight, imageAccessor, maskUpperLeft, maskAccessor,
                             vigra::Diff2D(0, 0), vigra::Size2D(size), info);
}

// The same file for an image whose row y may hold pixels only in columns
// [spans[y].first, spans[y].second) and is empty (zero pixels, zero mask) elsewhere: only the
// spans are read, so the untouched parts of a sparse image stay untouched.
template <class ImageIterator, class ImageAccessor, class MaskIterator, class MaskAccessor>
void exportImageWithAlphaInSpans(ImageIterator imageUpperLeft, ImageIterator imageLowerRight,
                                 ImageAccessor imageAccessor, MaskIterator maskUpperLeft, MaskAccessor maskAccessor,
                                 const detail::RowSpans& spans, vigra::ImageExportInfo& info) {
  const vigra::Diff2D size = imageLowerRight - imageUpperLeft;
  if (spans.size() != std::size_t(std::max(0, size.y)))
    throw std::invalid_argument("the row spans do not match the image's height");
  const vigra::Rect2D placed = detail::placedWithin(size, vigra::Diff2D(0, 0), vigra::Size2D(size));
  runWithCompressionFallback(info, [&](const vigra::ImageExportInfo& run) {
    vigra::ImageExportInfo identity(run);
    identity.setForcedRangeMapping(0.0, 1.0, 0.0, 1.0);
    detail::exportPlacedOnce(imageUpperLeft, imageAccessor, maskUpperLeft, maskAccessor, placed, vigra::Size2D(size),
                             identity, &spans);
  });
}

template <class ImageIterator, class ImageAccessor, class MaskIterator, class MaskAccessor>
void exportImageWithAlpha(vigra::triple<ImageIterator, ImageIterator, ImageAccessor> image,
                          std::pair<MaskIterator, MaskAccessor> mask, vigra::ImageExportInfo& info) {
  exportImageWithAlpha(image.first, image.second, image.third, mask.first, mask.second, info);
}

}  // namespace vigra_ext

#include "vigra_ext/impex/ImpexPixelTypes.h"
#include "vigra_ext/impex/ImageRangeTypes.h"

// Instances, built once in the library. In-memory images with an in-memory mask (panorama
// results), with a disk-backed mask (remapped layers), and plain.
#define VIGRA_EXT_EXPORT_WITH_ALPHA_(ImageIt, ImageAcc, MaskIt, MaskAcc)                                   \
  void vigra_ext::exportPlacedImageWithAlpha(ImageIt, ImageIt, ImageAcc, MaskIt, MaskAcc, vigra::Diff2D, \
                                             vigra::Size2D, vigra::ImageExportInfo&)
#define VIGRA_EXT_EXPORT_PLAIN_(It, Acc) \
  void vigra_ext::exportImageWithCompressionFallback(It, It, Acc, vigra::ImageExportInfo&)

#define VIGRA_EXT_EXPORT_WITH_ALPHA_MEMORY(T)                                                        \
  VIGRA_EXT_EXPORT_WITH_ALPHA_(vigra_ext::MemoryConstIterator<T>, vigra_ext::MemoryConstAccessor<T>, \
                               vigra_ext::MemoryConstIterator<vigra::UInt8>,                         \
                               vigra_ext::MemoryConstAccessor<vigra::UInt8>)
#define VIGRA_EXT_EXPORT_WITH_CACHED_ALPHA_MEMORY(T)                                                 \
  VIGRA_EXT_EXPORT_WITH_ALPHA_(vigra_ext::MemoryConstIterator<T>, vigra_ext::MemoryConstAccessor<T>, \
                               vigra_ext::CachedConstIterator<vigra::UInt8>,                         \
                               vigra_ext::CachedConstAccessor<vigra::UInt8>)
#define VIGRA_EXT_EXPORT_PLAIN_MEMORY(T) \
  VIGRA_EXT_EXPORT_PLAIN_(vigra_ext::MemoryConstIterator<T>, vigra_ext::MemoryConstAccessor<T>)
// Disk-backed RGB images with a disk-backed mask, and the plain export of every disk-backed type.
#define VIGRA_EXT_EXPORT_WITH_ALPHA_CACHED(T)                                                        \
  VIGRA_EXT_EXPORT_WITH_ALPHA_(vigra_ext::CachedConstIterator<T>, vigra_ext::CachedConstAccessor<T>, \
                               vigra_ext::CachedConstIterator<vigra::UInt8>,                         \
                               vigra_ext::CachedConstAccessor<vigra::UInt8>)
#define VIGRA_EXT_EXPORT_PLAIN_CACHED(T) \
  VIGRA_EXT_EXPORT_PLAIN_(vigra_ext::CachedConstIterator<T>, vigra_ext::CachedConstAccessor<T>)

#define VIGRA_EXT_EXTERN_EXPORT_(T)                              \
  extern template VIGRA_EXT_EXPORT_WITH_ALPHA_MEMORY(T);         \
  extern template VIGRA_EXT_EXPORT_WITH_CACHED_ALPHA_MEMORY(T);  \
  extern template VIGRA_EXT_EXPORT_PLAIN_MEMORY(T);
VIGRA_EXT_MEMORY_PIXEL_TYPES(VIGRA_EXT_EXTERN_EXPORT_)
#undef VIGRA_EXT_EXTERN_EXPORT_
#define VIGRA_EXT_EXTERN_EXPORT_(T)                  \
  extern template VIGRA_EXT_EXPORT_WITH_ALPHA_CACHED(T); \
  extern template VIGRA_EXT_EXPORT_PLAIN_CACHED(T);
VIGRA_EXT_CACHED_RGB_PIXEL_TYPES(VIGRA_EXT_EXTERN_EXPORT_)
#undef VIGRA_EXT_EXTERN_EXPORT_
extern template VIGRA_EXT_EXPORT_PLAIN_CACHED(vigra::UInt8);
