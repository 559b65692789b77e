// The one panorama file of the weighted and reduce stitchers: its name from the base name and
// the format's extension, and its export by format (with or without alpha, compression,
// pixel type).
#pragma once

#include <string>

#include <vigra/imageinfo.hxx>

#include "panodata/PanoramaOptions.h"
#include "vigra_ext/impex/ExportImageWithAlpha.h"

namespace ZerivBase {
namespace Mosaic {

// base + "." + extension, where a base that already ends in that extension (in any case)
// loses it: pano.JPG -> pano.jpg, but pano.jpeg -> pano.jpeg.jpg.
std::string singleOutputFileName(const std::string& base, const std::string& extension);

// The text after the last "." of the file name part, or "".
std::string pathExtension(const std::string& path);

// How one single-file format is written.
struct SingleFileFormat {
  bool withAlpha;
  bool jpegQuality;      // compression = the options' quality, clamped to 0..100
  bool tiffCompression;  // compression = the options' TIFF compression name
  const char* pixelType; // replaces the options' output pixel type when not null
};

const SingleFileFormat& singleFileFormat(int outputFormat);

// The export description of the panorama file: name, 150 dpi, profile, pixel type and
// compression of the format.
vigra::ImageExportInfo singleFileExportInfo(const std::string& fileName, const PanoramaOptions& options,
                                            const vigra::ImageExportInfo::ICCProfile& iccProfile);

// Writes the panorama (and its alpha where the format carries one) as fileName.
template <class Image, class Alpha>
void exportSingleFile(const Image& panorama, const Alpha& alpha, const std::string& fileName,
                      const PanoramaOptions& options, const vigra::ImageExportInfo::ICCProfile& iccProfile) {
  vigra::ImageExportInfo info = singleFileExportInfo(fileName, options, iccProfile);
  if (singleFileFormat(options.outputFormat).withAlpha)
    vigra_ext::exportImageWithAlpha(vigra::srcImageRange(panorama), vigra::srcImage(alpha), info);
  else
    vigra_ext::exportImageWithCompressionFallback(vigra::srcImageRange(panorama), info);
}

}  // namespace Mosaic
}  // namespace ZerivBase
