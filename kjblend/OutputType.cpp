#include "kjblend/OutputType.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace kjblend {

std::string outputFileType(const std::string& path, bool jpeg) {
  if (jpeg) return "JPEG";
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".jpg" || ext == ".jpeg") return "JPEG";
  if (ext == ".tif" || ext == ".tiff") return "TIFF";
  if (ext == ".png") return "PNG";
  if (ext == ".bmp") return "BMP";
  return "";
}

bool formatHasAlpha(const std::string& type) { return type == "TIFF" || type == "PNG"; }

bool outputReadsWholeCanvas(const std::string& type, int sampleBytes) {
  // The JPEG writer and the alpha writer of 8-bit samples take the covered spans. 16-bit samples
  // with alpha and formats without alpha go through vigra's export of the whole image, and the
  // real samples' rows are converted whole.
  if (type == "JPEG") return false;
  return !formatHasAlpha(type) || sampleBytes != 1;
}

std::uint64_t outputEncoderBytes(const std::string& type, std::uint64_t canvasPixels) {
  return type == "BMP" ? canvasPixels * 3 : 0;  // vigra's BMP encoder: 8-bit RGB, written at the end
}

}  // namespace kjblend
