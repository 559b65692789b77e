#include "kjblend/OutputType.h"

#include "platform/processors.h"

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

std::uint64_t outputEncoderBytes(const std::string& type, std::uint64_t width, std::uint64_t height, int sampleBytes) {
  // vigra's encoders that write at the end: BMP 8-bit RGB; PNG RGB and alpha, of 16 bits for
  // 16-bit samples, else of 8 (real samples are mapped down).
  if (type == "BMP") return width * height * 3;
  if (type == "PNG") return width * height * 4 * (sampleBytes == 2 ? 2 : 1);
  if (type == "TIFF" && width > 0) {
    // The strip encoder's batches: a strip of about a mebibyte of samples (RGB and alpha) per
    // processor, one filled while the other is encoded, and as much again for the strips
    // encoded from it.
    const std::uint64_t lineSamples = width * 4;
    const std::uint64_t stripRows = std::min(height, std::max<std::uint64_t>(1, (std::uint64_t(1) << 20) / lineSamples));
    const std::uint64_t batchRows = std::min(height, stripRows * std::uint64_t(platform::processorCount()));
    return 3 * batchRows * lineSamples * std::uint64_t(sampleBytes);
  }
  return 0;
}

}  // namespace kjblend
