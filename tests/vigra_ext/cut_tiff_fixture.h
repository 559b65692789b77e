// A small uncompressed RGB TIFF whose directory precedes its pixels, so that a copy cut short
// still opens and only its reading can fail.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tiff_fixture {

inline void put16(std::string& b, std::uint16_t v) {
  b += char(v & 0xff);
  b += char(v >> 8);
}
inline void put32(std::string& b, std::uint32_t v) {
  put16(b, std::uint16_t(v & 0xffff));
  put16(b, std::uint16_t(v >> 16));
}

// width x height, every pixel (x, y, 128); keepFraction of the bytes are written.
inline void writeDirectoryFirstTiff(const std::filesystem::path& path, int width, int height,
                                    double keepFraction = 1.0) {
  const std::uint16_t entries = 10;
  const std::uint32_t ifd = 8, bits = ifd + 2 + entries * 12 + 4, data = bits + 6;
  const std::uint32_t bytes = std::uint32_t(width * height * 3);
  std::string b = "II";
  put16(b, 42);
  put32(b, ifd);
  put16(b, entries);
  auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    put16(b, tag);
    put16(b, type);
    put32(b, count);
    if (type == 3 && count == 1) {
      put16(b, std::uint16_t(value));
      put16(b, 0);
    } else {
      put32(b, value);
    }
  };
  entry(256, 4, 1, std::uint32_t(width));
  entry(257, 4, 1, std::uint32_t(height));
  entry(258, 3, 3, bits);  // 8, 8, 8
  entry(259, 3, 1, 1);     // no compression
  entry(262, 3, 1, 2);     // RGB
  entry(273, 4, 1, data);
  entry(277, 3, 1, 3);
  entry(278, 4, 1, std::uint32_t(height));
  entry(279, 4, 1, bytes);
  entry(284, 3, 1, 1);
  put32(b, 0);
  for (int i = 0; i < 3; ++i) put16(b, 8);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      b += char(x);
      b += char(y);
      b += char(128);
    }
  b.resize(std::size_t(double(b.size()) * keepFraction));
  std::ofstream(path, std::ios::binary) << b;
}

}  // namespace tiff_fixture
