// MultiImageRemapper's own writer: one file per remapped image, named base + four-digit image
// number + extension, with its alpha. An image whose region is empty gives no file, so the
// numbers of a run's files may have gaps; readers of "pano%04d" names must tolerate them.
// Included by the instance file only.
#pragma once

#include <stdexcept>
#include <string>

#include <vigra/basicimage.hxx>
#include <vigra/copyimage.hxx>
#include <vigra/imageinfo.hxx>

#include "mosaic/MultiImageRemapper.h"
#include "mosaic/OutputNames.h"
#include "vigra_ext/CachedFileImage.h"
#include "vigra_ext/impex/ExportImageWithAlpha.h"

namespace ZerivBase {
namespace Mosaic {

namespace detail {

inline void setResolution(vigra::ImageExportInfo& info) {
  info.setXResolution(150.0);
  info.setYResolution(150.0);
}

inline void checkPlacement(const vigra::Size2D& size, const vigra::Size2D& canvas, const vigra::Diff2D& offset) {
  if (offset.x < 0 || offset.y < 0 || offset.x + size.x > canvas.x || offset.y + size.y > canvas.y)
    throw std::runtime_error("a remapped image reaches beyond the panorama's region of interest");
}

// src copied into a zero-filled image of dest's size with its upper-left pixel at offset.
template <class Src, class Dest>
void placeInto(const Src& src, Dest& dest, const vigra::Diff2D& offset) {
  checkPlacement(src.size(), dest.size(), offset);
  vigra::copyImage(vigra::srcImageRange(src), vigra::destIter(dest.upperLeft() + offset, dest.accessor()));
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
  using RoiAlpha = vigra::CachedFileImage<unsigned char>;

  if (options.outputMode == 1) {
    vigra::ImageExportInfo weightInfo(numberedOutputName(m_basename, imageNumber, "_gray.pgm").c_str());
    if (cropped) {
      weightInfo.setPosition(region.upperLeft());
      weightInfo.setCanvasSize(vigra::Size2D(int(options.width), int(options.height)));
      const AlphaType& mask = remapped.m_mask;
      vigra_ext::exportImageWithCompressionFallback(vigra::srcImageRange(mask), weightInfo);
    } else {
      RoiAlpha weight(roi.width(), roi.height());
      detail::placeInto(remapped.m_mask, weight, inRoi);
      const RoiAlpha& w = weight;
      vigra_ext::exportImageWithCompressionFallback(vigra::srcImageRange(w), weightInfo);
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
    // The region's pixels are written into the empty rows of the region of interest as the
    // file is written, so no layer-sized copy exists.
    detail::checkPlacement(image.size(), roi.size(), inRoi);
    const auto range = vigra::srcImageRange(image);
    const auto alpha = vigra::srcImage(mask);
    vigra_ext::exportPlacedImageWithAlpha(range.first, range.second, range.third, alpha.first, alpha.second, inRoi,
                                          roi.size(), info);
  }

  if (!options.writeCoordinateImages) return;
  this->m_progress.setMessage("creating coordinate images");
  vigra::BasicImage<unsigned short> xImage;
  vigra::BasicImage<unsigned short> yImage;
  remapped.computeCoordinateImages(xImage, yImage);
  const auto exportCoordinates = [&](const vigra::BasicImage<unsigned short>& image, const char* suffix) {
    vigra::ImageExportInfo coordInfo(numberedOutputName(m_basename, imageNumber, suffix).c_str());
    detail::setResolution(coordInfo);
    coordInfo.setCompression(options.tiffCompression.c_str());
    vigra_ext::exportImageWithCompressionFallback(vigra::srcImageRange(image), coordInfo);
  };
  if (cropped) {
    exportCoordinates(xImage, "_x.tif");
    exportCoordinates(yImage, "_y.tif");
  } else {
    // Full panorama size, values at the region's panorama place (not relative to the region
    // of interest).
    vigra::BasicImage<unsigned short> full(int(options.width), int(options.height));
    detail::placeInto(xImage, full, region.upperLeft());
    exportCoordinates(full, "_x.tif");
    detail::placeInto(yImage, full, region.upperLeft());
    exportCoordinates(full, "_y.tif");
  }
}

}  // namespace Mosaic
}  // namespace ZerivBase
