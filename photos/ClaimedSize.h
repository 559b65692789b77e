// What a picture file says of its size, read from its header before any decoder runs: a decoder
// allocates what the header claims, and a few bytes may claim gigabytes.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>

struct PictureSize {
  std::uint64_t width = 0, height = 0;
};

// The width and height the file's header claims; none when no reader here knows the format.
// TIFF through libtiff, the formats of vigra's codecs, and the toolkit's TGA, PCX and IFF.
std::optional<PictureSize> claimedPictureSize(const wxString& path);

// Empty when `bytes` fit the memory there is; else why the picture is not read, for the user:
// "<subject> <path> says it is W x H pixels; <reading> needs N, and M is free" (or whatever
// limit is the tighter).
std::string claimedSizeShortfall(const std::string& subject, const wxString& path, PictureSize size,
                                 std::uint64_t bytes, const std::string& reading);

// Empty when the toolkit can hold a picture of that size (its pixel buffer is counted in int
// bytes); else why not, for the user, naming the file. Past it the toolkit's image is invalid
// and its decoders stop on a failed assertion.
std::string toolkitSizeLimitText(const std::string& subject, const wxString& path, PictureSize size);

// What the toolkit holds of a decoded picture (3 bytes a pixel, 1 more of alpha) beside its
// decoder's own copy of up to 8 bytes a pixel.
inline std::uint64_t toolkitDecodeBytes(PictureSize size) { return 12 * size.width * size.height; }
