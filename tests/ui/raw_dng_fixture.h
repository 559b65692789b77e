// Writes a small camera RAW file for the RAW import tests: a 16-bit RGGB mosaic as a DNG
// (libtiff), which the converter decodes like a camera's file. No Debian package ships one.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rawtest {

struct DngSpec {
  std::string make = "NIKON";
  std::string model = "D70";
  int width = 128;
  int height = 96;
};

// Colour bars (red, yellow, green, cyan, blue, magenta) over a grey step band, so a preview
// shows whether white balance and brightness reached the converter.
inline bool writeDng(const std::filesystem::path& path, const DngSpec& spec = {}) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  const uint16_t white = 4095;
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, spec.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, spec.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, spec.height);
  TIFFSetField(tif, TIFFTAG_MAKE, spec.make.c_str());
  TIFFSetField(tif, TIFFTAG_MODEL, spec.model.c_str());
  const uint16_t repeat[2] = {2, 2};
  const uint8_t pattern[4] = {0, 1, 1, 2};  // R G / G B
  TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
  TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
  const uint8_t version[4] = {1, 4, 0, 0};
  TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
  TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, version);
  const std::string unique = spec.make + " " + spec.model;
  TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, unique.c_str());
  const uint32_t whiteLevel = white;
  TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &whiteLevel);
  const float neutral[3] = {0.5f, 1.0f, 0.7f};  // the camera's own balance
  TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
  const float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
  TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);

  static const double bars[6][3] = {{1, 0.1, 0.1}, {1, 1, 0.1}, {0.1, 1, 0.1},
                                    {0.1, 1, 1},   {0.1, 0.1, 1}, {1, 0.1, 1}};
  std::vector<uint16_t> row(spec.width);
  bool ok = true;
  for (int y = 0; y < spec.height && ok; ++y) {
    for (int x = 0; x < spec.width; ++x) {
      int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
      double v;
      if (y < spec.height * 2 / 3) {
        v = bars[x * 6 / spec.width][channel] * 0.6;
      } else {
        v = 0.08 + 0.8 * (x * 8 / spec.width) / 7.0;  // grey steps
      }
      // As the camera saw it: its neutral (0.5, 1, 0.7) of a grey
      const double seen[3] = {0.5, 1.0, 0.7};
      row[x] = static_cast<uint16_t>(v * seen[channel] * white + 0.5);
    }
    ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
  }
  TIFFClose(tif);
  return ok;
}

}  // namespace rawtest
