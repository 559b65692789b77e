// Small libtiff helpers for the image input/output tests: write a TIFF of any sample type
// and band layout, and read one directory back as doubles.
#pragma once

#include <sys/stat.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/run_temp_dir.h"

namespace tiff_test {

// A name used twice gives the same path while runTempDir stays the same, and opening it with mode
// "w" replaces the earlier file.
inline std::string tempFile(const std::string& name) { return (platform::runTempDir() / name).string(); }

// The bytes the file system holds for a file: less than its size where it has holes.
inline std::uint64_t allocatedBytes(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  // On Linux st_blocks counts units of 512 bytes whatever the block size of the file system, so 8
  // blocks are 4096 bytes.
  return std::uint64_t(st.st_blocks) * 512u;
}

// Closing a file that was open for writing also writes what is still pending, so a writer must be
// destroyed before its file is read.
struct TiffCloser {
  void operator()(TIFF* t) const { if (t) TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Never returns null, so callers pass get() on without a test.
inline TiffPtr openTiff(const std::string& path, const char* mode) {
  TiffPtr t(TIFFOpen(path.c_str(), mode));
  if (!t) throw std::runtime_error("cannot open " + path);
  return t;
}

template <class S>
constexpr std::uint16_t sampleFormatOf() {
  // Floating point is tested first because std::is_signed_v is true for float and double; the
  // other order would label them as signed integers.
  return std::is_floating_point_v<S> ? SAMPLEFORMAT_IEEEFP : std::is_signed_v<S> ? SAMPLEFORMAT_INT : SAMPLEFORMAT_UINT;
}

// Writes width x height pixels of `bands` samples each; the bands past the colour bands
// (1 for grey, 3 for RGB when bands >= 3) are declared as unassociated alpha.
template <class S>
void writeTiff(const std::string& path, int width, int height, int bands, const std::vector<S>& samples) {
  auto t = openTiff(path, "w");
  // 1 or 2 bands are grey, 3 or more are RGB, and the rest is alpha: 2 bands give one extra
  // sample, 4 give one, 5 give two. bands must be at least 1, or the size of extra would wrap
  // round.
  const int colour = bands >= 3 ? 3 : 1;
  std::vector<std::uint16_t> extra(std::size_t(bands - colour), EXTRASAMPLE_UNASSALPHA);
  // TIFFSetField is variadic, so no argument is converted to the type of its tag; the casts have
  // to supply it.
  TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
  TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, std::uint32_t(height));
  TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, std::uint16_t(sizeof(S) * 8));
  TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(bands));
  TIFFSetField(t.get(), TIFFTAG_SAMPLEFORMAT, sampleFormatOf<S>());
  TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, colour == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  if (!extra.empty()) TIFFSetField(t.get(), TIFFTAG_EXTRASAMPLES, std::uint16_t(extra.size()), extra.data());
  TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, std::uint32_t(1));
  for (int y = 0; y < height; ++y) {
    // samples must hold width * height * bands values. The offset is computed in ptrdiff_t, so
    // that a large image does not overflow int. The row is copied because libtiff takes a mutable
    // buffer.
    std::vector<S> row(samples.begin() + std::ptrdiff_t(y) * width * bands,
                       samples.begin() + std::ptrdiff_t(y + 1) * width * bands);
    if (TIFFWriteScanline(t.get(), row.data(), std::uint32_t(y), 0) < 0) throw std::runtime_error("write");
  }
}

struct TiffPage {
  std::uint32_t width = 0, height = 0;
  std::uint16_t bands = 0, bits = 0, format = SAMPLEFORMAT_UINT, compression = 0;
  std::vector<double> samples;  // row-major, interleaved
  // In a page 3 wide with 2 bands, at(2, 1, 1) is index (1 * 3 + 2) * 2 + 1 = 11. Nothing is
  // range-checked.
  double at(int x, int y, int band) const { return samples[(std::size_t(y) * width + std::size_t(x)) * bands + std::size_t(band)]; }
};

// S must be the sample type of the file, and width, height and bands must already be filled in;
// readPage sees to both.
template <class S>
void readRows(TIFF* t, TiffPage& p) {
  std::vector<S> row(std::size_t(TIFFScanlineSize(t)) / sizeof(S));
  p.samples.reserve(std::size_t(p.width) * p.height * p.bands);
  for (std::uint32_t y = 0; y < p.height; ++y) {
    if (TIFFReadScanline(t, row.data(), y, 0) < 0) throw std::runtime_error("read");
    // Double holds integers of up to 32 bits and every float exactly, so tests can compare with
    // plain equality.
    for (std::size_t i = 0; i < std::size_t(p.width) * p.bands; ++i) p.samples.push_back(double(row[i]));
  }
}

// The current directory of an open file.
inline TiffPage readPage(TIFF* t) {
  TiffPage p;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.height);
  // A writer may omit these tags, so the TIFF defaults are asked for. Width and height have none
  // and stay 0 if absent.
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &p.bands);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &p.bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &p.format);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &p.compression);
  // Joins format and bit depth into one number for the switch: 32-bit float is 3 * 100 + 32 = 332.
  // A pair without a case, such as signed 8-bit, throws.
  const int key = p.format * 100 + p.bits;
  switch (key) {
    case SAMPLEFORMAT_UINT * 100 + 8: readRows<std::uint8_t>(t, p); break;
    case SAMPLEFORMAT_UINT * 100 + 16: readRows<std::uint16_t>(t, p); break;
    case SAMPLEFORMAT_UINT * 100 + 32: readRows<std::uint32_t>(t, p); break;
    case SAMPLEFORMAT_INT * 100 + 16: readRows<std::int16_t>(t, p); break;
    case SAMPLEFORMAT_INT * 100 + 32: readRows<std::int32_t>(t, p); break;
    case SAMPLEFORMAT_IEEEFP * 100 + 32: readRows<float>(t, p); break;
    case SAMPLEFORMAT_IEEEFP * 100 + 64: readRows<double>(t, p); break;
    default: throw std::runtime_error("unexpected sample layout");
  }
  return p;
}

// The temporary handle lives to the end of the full expression, so the file is open while readPage
// runs and closed afterwards. A new handle stands at the first directory.
inline TiffPage readTiff(const std::string& path) { return readPage(openTiff(path, "r").get()); }

}  // namespace tiff_test
