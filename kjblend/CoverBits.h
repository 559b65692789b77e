// Which pixels of the panorama a layer has reached: a bit each, so that a canvas of a billion
// pixels needs an eighth of a byte for each, not a byte. Each row starts on a byte of its own,
// so rows may be written from different threads at once. Only the pages the layers reach are
// ever materialised.
#pragma once

#include "kjblend/LargePages.h"

#include <vigra/stdimage.hxx>

#include <cstddef>
#include <cstdint>

namespace kjblend {

class CoverBits {
 public:
  explicit CoverBits(vigra::Size2D size)
      : bytes_(int(rowBytes(size.x)), size.y, vigra::SkipInitialization), width_(size.x) {}

  static std::uint64_t rowBytes(int width) { return (std::uint64_t(width < 0 ? 0 : width) + 7) / 8; }

  int width() const { return width_; }
  int height() const { return bytes_.height(); }
  const vigra::UInt8* row(int y) const { return &bytes_(0, y); }
  vigra::UInt8* row(int y) { return &bytes_(0, y); }
  static bool bit(const vigra::UInt8* row, int x) { return (row[x >> 3] >> (x & 7)) & 1; }
  static void set(vigra::UInt8* row, int x) { row[x >> 3] = vigra::UInt8(row[x >> 3] | (1 << (x & 7))); }
  bool operator()(int x, int y) const { return bit(row(y), x); }

  // What the exports read a mask by: a row of it, column by column, and the next row.
  struct RowIterator {
    const vigra::UInt8* bytes;
    std::ptrdiff_t x;
    RowIterator operator+(std::ptrdiff_t d) const { return {bytes, x + d}; }
    RowIterator& operator++() {
      ++x;
      return *this;
    }
    bool operator*() const { return bit(bytes, int(x)); }
  };
  struct Iterator {
    const CoverBits* bits;
    int y;
    std::ptrdiff_t x = 0;  // the first column, for a box of the cover
    RowIterator rowIterator() const { return {bits->row(y), x}; }
  };
  Iterator upperLeft() const { return {this, 0}; }
  Iterator at(int x, int y) const { return {this, y, x}; }

 private:
  vigra::BasicImage<vigra::UInt8, ZeroedPageAllocator<vigra::UInt8>> bytes_;
  int width_;
};

}  // namespace kjblend
