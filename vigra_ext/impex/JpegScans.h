// The marker structure of a JPEG file, walked without decoding: whether the data reach the
// end-of-image marker, and how many scans come before it. A progressive file may hold any
// number of scans, each of which costs a pass over the whole picture as it decodes; the
// program refuses files with more than a bound no real encoder comes near.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vigra_ext {

struct JpegStructure {
  bool whole = false;         // the end-of-image marker is reached in order
  std::uint64_t scans = 0;    // start-of-scan markers seen
};

// Walks the file from its current place, just after the start-of-image marker; stops early
// once more than stopAfterScans scans are seen (never when 0).
JpegStructure walkJpeg(std::FILE* file, std::uint64_t stopAfterScans = 0);

// The most scans a JPEG may have: VELMORA_MAX_JPEG_SCANS, else 1000. Throws
// std::invalid_argument when the variable is set to anything but a positive whole number.
std::uint64_t jpegScanBound();

// Empty when the file is no JPEG or has no more scans than the bound; else why, for the user,
// naming the subject ("the picture") and the file (displayName).
std::string jpegScanProblem(const std::string& subject, const std::string& fileName, const std::string& displayName);

}  // namespace vigra_ext
