// The file the blender writes: its codec by the name's extension, and how the writer reads the
// blended canvas for it.
#pragma once

#include <cstdint>
#include <string>

namespace kjblend {

// "JPEG", "TIFF", "PNG" or "BMP"; "" when the extension names no format the blender writes.
// jpeg: the caller's switch for a JPEG output whatever the name.
std::string outputFileType(const std::string& path, bool jpeg);

// Whether the format stores the coverage as alpha.
bool formatHasAlpha(const std::string& type);

// Whether writing the format may make every canvas pixel resident (the pages that no layer
// reached are read, and some systems map no shared zero page for them); else only the covered
// spans of each row are read. sampleBytes: 1, 2 or 4, as the blender picks its pixel type.
bool outputReadsWholeCanvas(const std::string& type, int sampleBytes);

// What the format's encoder holds of the image while it writes (a BMP is kept whole).
std::uint64_t outputEncoderBytes(const std::string& type, std::uint64_t canvasPixels);

}  // namespace kjblend
