#include "mosaic/weighted/SingleFileOutput.h"

#include <algorithm>
#include <cctype>

namespace ZerivBase {
namespace Mosaic {

namespace {

// The position of the extension's dot, npos when the file name part has none.
std::string::size_type extensionDot(const std::string& path) {
  const std::string::size_type dot = path.rfind('.');
  if (dot == std::string::npos) return dot;
  const std::string::size_type sep = path.find_last_of("/\\");
  if (sep != std::string::npos && sep > dot) return std::string::npos;
  return dot;
}

// Formats 0 JPEG, 2 TIFF and 16 HDR have settings of their own; PNG and EXR (and anything
// else) carry the alpha and nothing more.
struct FormatRow {
  int format;
  SingleFileFormat settings;
};
constexpr FormatRow kFormats[] = {
    {0, {false, true, false, nullptr}},
    {2, {true, false, true, nullptr}},
    {16, {false, false, false, "FLOAT"}},  // the Radiance codec writes float pixels only
};
constexpr SingleFileFormat kOtherFormat{true, false, false, nullptr};

}  // namespace

std::string pathExtension(const std::string& path) {
  const std::string::size_type dot = extensionDot(path);
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string singleOutputFileName(const std::string& base, const std::string& extension) {
  std::string own = pathExtension(base);
  std::transform(own.begin(), own.end(), own.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  const std::string stem = own == extension ? base.substr(0, extensionDot(base)) : base;
  return stem + "." + extension;
}

const SingleFileFormat& singleFileFormat(int outputFormat) {
  for (const auto& row : kFormats)
    if (row.format == outputFormat) return row.settings;
  return kOtherFormat;
}

vigra::ImageExportInfo singleFileExportInfo(const std::string& fileName, const PanoramaOptions& options,
                                            const vigra::ImageExportInfo::ICCProfile& iccProfile) {
  vigra::ImageExportInfo info(fileName.c_str());
  info.setXResolution(150.0f);
  info.setYResolution(150.0f);
  info.setICCProfile(iccProfile);
  if (!options.outputPixelType.empty()) info.setPixelType(options.outputPixelType.c_str());
  const SingleFileFormat& format = singleFileFormat(options.outputFormat);
  if (format.jpegQuality) {
    // Settings and projects may hold anything; the codec expects 0..100.
    info.setCompression(std::to_string(std::clamp(options.outputJPEGQuality, 0, 100)).c_str());
  }
  if (format.tiffCompression) info.setCompression(options.tiffCompression.c_str());
  if (format.pixelType != nullptr) info.setPixelType(format.pixelType);
  return info;
}

}  // namespace Mosaic
}  // namespace ZerivBase
