// Shared pieces of the RAW import tests: a private folder per test, a recording converter
// hook, and a reader for the converter's 16-bit TIFF.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/ui/raw_dng_fixture.h"
#include "ui/raw/RawConverter.h"

namespace rawtest {

namespace fs = std::filesystem;

inline const char* kDcraw = "/usr/bin/dcraw";
inline bool haveDcraw() { return ::access(kDcraw, X_OK) == 0; }

class TempFolder {
 public:
  TempFolder() {
    std::string templ = (fs::temp_directory_path() / "velmora-raw-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    path_ = ::mkdtemp(buf.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Installs a converter hook that records every argument vector; by default it then runs the
// real program, so outputs appear as they would.
class RecordingHook {
 public:
  explicit RecordingHook(bool runReal = true) {
    previous_ = setRawConverterRunHook(
        [this, runReal](const std::vector<std::string>& argv,
                        const platform::ProcessOptions& files, std::string* error) {
          calls.push_back(argv);
          return runReal ? platform::runProcess(argv, files, error) : 0;
        });
  }
  ~RecordingHook() { setRawConverterRunHook(previous_); }
  // The arguments after the program, with the source path replaced by "SRC".
  std::vector<std::string> options(std::size_t call) const {
    std::vector<std::string> a(calls.at(call).begin() + 1, calls.at(call).end());
    if (!a.empty()) a.back() = "SRC";
    return a;
  }
  std::vector<std::vector<std::string>> calls;

 private:
  RawConverterRunner previous_;
};

inline std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& a : v) s += (s.empty() ? "" : " ") + a;
  return s;
}

struct TiffPixels {
  int width = 0, height = 0, bits = 0;
  std::vector<std::array<double, 3>> rgb;  // row-major
  std::array<double, 3> mean(int y0, int y1) const {
    std::array<double, 3> m{0, 0, 0};
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) m[c] += rgb[y * width + x][c];
    for (double& v : m) v /= double(y1 - y0) * width;
    return m;
  }
};

inline TiffPixels readTiff(const fs::path& path) {
  TiffPixels p;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return p;
  uint32_t w = 0, h = 0;
  uint16_t bits = 0, spp = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  p.width = int(w);
  p.height = int(h);
  p.bits = bits;
  std::vector<unsigned char> line(TIFFScanlineSize(tif));
  for (uint32_t y = 0; y < h && spp >= 3; ++y) {
    TIFFReadScanline(tif, line.data(), y, 0);
    for (uint32_t x = 0; x < w; ++x) {
      std::array<double, 3> px;
      for (int c = 0; c < 3; ++c)
        px[c] = bits == 16 ? reinterpret_cast<uint16_t*>(line.data())[x * spp + c]
                           : line[x * spp + c];
      p.rgb.push_back(px);
    }
  }
  TIFFClose(tif);
  return p;
}

}  // namespace rawtest
