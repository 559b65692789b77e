// The file the blender writes: its codec by the name's extension, and what its encoder holds.
#pragma once

#include <cstdint>
#include <string>

namespace kjblend {

// "JPEG", "TIFF", "PNG" or "BMP"; "" when the extension names no format the blender writes.
// jpeg: the caller's switch for a JPEG output whatever the name.
std::string outputFileType(const std::string& path, bool jpeg);

// Whether the format stores the coverage as alpha.
bool formatHasAlpha(const std::string& type);

// What the format's encoder holds of a width x height image while it writes: a BMP and a PNG
// whole, a TIFF a batch of strips. sampleBytes: 1, 2 or 4, as the blender picks its pixel type.
std::uint64_t outputEncoderBytes(const std::string& type, std::uint64_t width, std::uint64_t height, int sampleBytes);

}  // namespace kjblend
