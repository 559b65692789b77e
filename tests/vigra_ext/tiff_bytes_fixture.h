// TIFF files written byte by byte, for files no library would write: strip tables that miss
// rows, sizes the file cannot hold, tags of types that do not exist.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/vigra_ext/cut_tiff_fixture.h"

namespace tiff_bytes {

constexpr std::uint32_t kPixelsAt = 8;  // the pixel bytes follow the header

struct Entry {
  std::uint16_t tag;
  std::uint16_t type;  // 3 SHORT, 4 LONG, 5 RATIONAL (two values each), 16 LONG8; any other: four bytes a value
  std::vector<std::uint32_t> values;
};

// A little-endian TIFF: the header, the pixel bytes at kPixelsAt, then the directory (its
// entries sorted by tag) and the arrays that do not fit an entry.
inline std::string build(std::vector<Entry> entries, const std::string& pixels) {
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  const std::uint32_t directory = kPixelsAt + std::uint32_t(pixels.size());
  std::string head = "II", body, arrays;
  tiff_fixture::put16(head, 42);
  tiff_fixture::put32(head, directory);
  std::uint32_t arraysAt = directory + 2 + std::uint32_t(entries.size()) * 12 + 4;
  tiff_fixture::put16(body, std::uint16_t(entries.size()));
  for (const Entry& e : entries) {
    tiff_fixture::put16(body, e.tag);
    tiff_fixture::put16(body, e.type);
    tiff_fixture::put32(body, std::uint32_t(e.type == 5 ? e.values.size() / 2 : e.values.size()));
    std::string data;
    for (std::uint32_t v : e.values) {
      if (e.type == 3) {
        tiff_fixture::put16(data, std::uint16_t(v));
      } else {
        tiff_fixture::put32(data, v);
        if (e.type == 16) tiff_fixture::put32(data, 0);
      }
    }
    if (data.size() <= 4) {
      data.resize(4, '\0');
      body += data;
    } else {
      tiff_fixture::put32(body, arraysAt + std::uint32_t(arrays.size()));
      arrays += data;
    }
  }
  tiff_fixture::put32(body, 0);
  return head + pixels + body + arrays;
}

// The entries of an uncompressed grey 8-bit image in one strip per rowsPerStrip rows, its
// strips one after another from kPixelsAt.
inline std::vector<Entry> greyImage(std::uint32_t width, std::uint32_t height, std::uint32_t rowsPerStrip) {
  std::vector<std::uint32_t> offsets, counts;
  for (std::uint32_t first = 0; first < height; first += rowsPerStrip) {
    const std::uint32_t bytes = std::min(rowsPerStrip, height - first) * width;
    offsets.push_back(kPixelsAt + (counts.empty() ? 0 : offsets.back() - kPixelsAt + counts.back()));
    counts.push_back(bytes);
  }
  return {{256, 4, {width}},  {257, 4, {height}},       {258, 3, {8}},      {259, 3, {1}},
          {262, 3, {1}},      {273, 4, offsets},        {277, 3, {1}},      {278, 4, {rowsPerStrip}},
          {279, 4, counts}};
}

inline Entry& entry(std::vector<Entry>& entries, std::uint16_t tag) {
  return *std::find_if(entries.begin(), entries.end(), [tag](const Entry& e) { return e.tag == tag; });
}

inline void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace tiff_bytes
