// MultiImageRemapper's own writer: one file per remapped image, named base + four-digit image
// number + extension, with its alpha. An image whose region is empty gives no file, so the
// numbers of a run's files may have gaps; readers of "pano%04d" names must tolerate them.
// Included by the instance file only.
#pragma once

#include <stdexcept>
#include <string>

#include <vigra/basicimage.hxx>
#include <vigra/imageinfo.hxx>

#include "mosaic/MultiImageRemapper.h"
#include "mosaic/OutputNames.h"
#include "vigra_ext/impex/ExportImageWithAlpha.h"

namespace ZerivBase {
namespace Mosaic {

namespace detail {

inline void setResolution(vigra::ImageExportInfo& info) {
  info.setXResolution(150.0);
  info.setYResolution(150.0);
}

// Full-size files are written from the region's own images, each placed at its offset on the
// file's canvas as the file is written, so no canvas-sized copy exists.
inline void checkPlacement(const vigra::Size2D& size, const vigra::Size2D& canvas, const vigra::Diff2D& offset) {
  if (offset.x < 0 || offset.y < 0 || offset.x + size.x > canvas.x || offset.y + size.y > canvas.y)
    throw std::runtime_error("a remapped image reaches beyond the panorama's region of interest");
}

template <class Image>
void exportPlaced(const Image& image, const vigra::Diff2D& offset, const vigra::Size2D& canvas,
                  vigra::ImageExportInfo& info) {
  checkPlacement(image.size(), canvas, offset);
  const auto range = vigra::srcImageRange(image);
  vigra_ext::exportPlacedImage(range.first, range.second, range.third, offset, canvas, info);
}

template <class Image, class Mask>
void exportPlacedWithAlpha(const Image& image, const Mask& mask, const vigra::Diff2D& offset,
                           const vigra::Size2D& canvas, vigra::ImageExportInfo& info) {
  checkPlacement(image.size(), canvas, offset);
  const auto range = vigra::srcImageRange(image);
  const auto alpha = vigra::srcImage(mask);
  vigra_ext::exportPlacedImageWithAlpha(range.first, range.second, range.third, alpha.first, alpha.second, offset,
                                        canvas, info);
}

}  // namespace detail

template <class ImageType, class AlphaType>
void MultiImageRemapper<ImageType, AlphaType>::writeRemappedImage(Remapped& remapped, unsigned imageNumber,
                                                                  unsigned imageCount,
                                                                  const PanoramaOptions& options) {
  (void)imageCount;
  const vigra::Rect2D region = remapped.m_region;
  if (region.isEmpty()) return;
  const bool cropped = options.tiffSaveCropped;
  const vigra::Rect2D& roi = options.outputRegion;
  const vigra::Diff2D inRoi = region.upperLeft() - roi.upperLeft();

  if (options.outputMode == 1) {
    vigra::ImageExportInfo weightInfo(numberedOutputName(m_basename, imageNumber, "_gray.pgm").c_str());
    if (cropped) {
      weightInfo.setPosition(region.upperLeft());
      weightInfo.setCanvasSize(vigra::Size2D(int(options.width), int(options.height)));
      const AlphaType& mask = remapped.m_mask;
      vigra_ext::exportImageWithCompressionFallback(vigra::srcImageRange(mask), weightInfo);
    } else {
      detail::exportPlaced(remapped.m_mask, inRoi, roi.size(), weightInfo);
    }
    this->m_progress.setMessage("Calculating mask");
    remapped.computeGeometricAlpha();
  }

  const std::string extension = options.getOutputExtension();
  const std::string fileName = numberedOutputName(m_basename, imageNumber, "." + extension);
  this->m_progress.setMessage("saving " + getPathFileName(fileName));
  vigra::ImageExportInfo info(fileName.c_str());
  detail::setResolution(info);
  info.setICCProfile(remapped.iccProfile);
  info.setPosition(cropped ? region.upperLeft() : roi.upperLeft());
  info.setCanvasSize(vigra::Size2D(int(options.width), int(options.height)));
  if (!options.outputPixelType.empty()) info.setPixelType(options.outputPixelType.c_str());
  if (extension == "tif") info.setCompression(options.tiffCompression.c_str());
  const ImageType& image = remapped.m_image;
  const AlphaType& mask = remapped.m_mask;
  if (cropped) {
    vigra_ext::exportImageWithAlpha(vigra::srcImageRange(image), vigra::srcImage(mask), info);
  } else {
    detail::exportPlacedWithAlpha(image, mask, inRoi, roi.size(), info);
  }

  if (!options.writeCoordinateImages) return;
  this->m_progress.setMessage("creating coordinate images");
  vigra::BasicImage<unsigned short> xImage;
  vigra::BasicImage<unsigned short> yImage;
  remapped.computeCoordinateImages(xImage, yImage);
  // Uncropped: full panorama size, values at the region's panorama place (not relative to the
  // region of interest).
  const vigra::Size2D panorama(int(options.width), int(options.height));
  const auto exportCoordinates = [&](const vigra::BasicImage<unsigned short>& image, const char* suffix) {
    vigra::ImageExportInfo coordInfo(numberedOutputName(m_basename, imageNumber, suffix).c_str());
    detail::setResolution(coordInfo);
    coordInfo.setCompression(options.tiffCompression.c_str());
    if (cropped)
      vigra_ext::exportImageWithCompressionFallback(vigra::srcImageRange(image), coordInfo);
    else
      detail::exportPlaced(image, region.upperLeft(), panorama, coordInfo);
  };
  exportCoordinates(xImage, "_x.tif");
  exportCoordinates(yImage, "_y.tif");
}

}  // namespace Mosaic
}  // namespace ZerivBase
