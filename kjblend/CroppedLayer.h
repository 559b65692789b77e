// One layer as the blender holds it: only the rows and columns its alpha covers. Each row keeps
// the span from its first to its last covered pixel (with a cover flag per pixel), so a layer
// costs what it covers and not the panorama's size. Storage is kept for the next layer.
#pragma once

#include "kjblend/ScratchBuffer.h"

#include <vigra/diff2d.hxx>
#include <vigra/rgbvalue.hxx>
#include <vigra/sized_int.hxx>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kjblend {

template <class T>
class CroppedLayer {
 public:
  using Pixel = vigra::RGBValue<T>;
  struct Row {
    int x0 = 0, x1 = 0;  // the span, in panorama columns; empty when x0 == x1
    Pixel* pixels = nullptr;
    vigra::UInt8* cover = nullptr;  // non-zero where the layer has a pixel
  };

  // Starts a layer whose rows are placed from panorama row top on.
  void clear(int top) {
    top_ = top;
    rows_.clear();
    used_ = 0;
    block_ = 0;
    box_ = vigra::Rect2D();
  }
  // Gives the storage back; clear() starts the next layer.
  void release() {
    clear(0);
    std::vector<Row>().swap(rows_);
    std::vector<Block>().swap(blocks_);
  }
  // Appends the next row with the span [x0, x1) and returns it for filling.
  Row& appendRow(int x0, int x1) {
    rows_.emplace_back();
    Row& r = rows_.back();
    r.x0 = x0;
    r.x1 = std::max(x0, x1);
    const std::size_t n = std::size_t(r.x1 - r.x0);
    if (n == 0) return r;
    take(n, r);
    const int y = top_ + int(rows_.size()) - 1;
    box_ |= vigra::Rect2D(r.x0, y, r.x1, y + 1);
    return r;
  }

  // Bytes a layer whose spans hold `pixels` pixels in rows of at most rowWidth takes: whole
  // blocks, a row never split between two.
  static std::uint64_t bytesFor(std::uint64_t pixels, int rowWidth) {
    if (pixels == 0) return 0;
    const std::uint64_t perBlock = kBlockPixels - std::min<std::uint64_t>(kBlockPixels / 2, std::uint64_t(rowWidth));
    const std::uint64_t blocks = (pixels + perBlock - 1) / perBlock;
    return blocks * kBlockPixels * (sizeof(Pixel) + sizeof(vigra::UInt8));
  }
  // What of bytesFor(pixels, rowWidth) becomes resident: the blocks are filled in turn from
  // their start, and only the pages the rows reach are touched, so a layer smaller than a block
  // costs the huge pages its pixels reach, not the block's.
  static std::uint64_t residentBytesFor(std::uint64_t pixels, int rowWidth) {
    if (pixels == 0) return 0;
    const std::uint64_t perBlock = kBlockPixels - std::min<std::uint64_t>(kBlockPixels / 2, std::uint64_t(rowWidth));
    const std::uint64_t blocks = (pixels + perBlock - 1) / perBlock;
    const auto block = [](std::uint64_t n) {
      return residentLarge(kBlockPixels * sizeof(Pixel), n * sizeof(Pixel)) + residentLarge(kBlockPixels, n);
    };
    // Every block but the last holds at least perBlock pixels, at most a whole block.
    return (blocks - 1) * block(kBlockPixels) + block(std::min<std::uint64_t>(kBlockPixels, pixels - (blocks - 1) * perBlock));
  }

  // The bounding box of the spans (panorama coordinates); empty when nothing is covered.
  const vigra::Rect2D& box() const { return box_; }
  // Row y of the panorama (inside box()).
  const Row& row(int y) const { return rows_[std::size_t(y - top_)]; }

 private:
  struct Block {
    ScratchBuffer<Pixel> pixels;
    ScratchBuffer<vigra::UInt8> cover;
    std::size_t size = 0;
    std::size_t constructed = 0;  // pixels [0, constructed) are; later layers reuse them
  };
  // A block's pixels fill two huge pages, the unit their storage becomes resident in; the
  // pixels are constructed row by row when first taken, so a block's unused end costs nothing.
  static constexpr std::size_t kBlockPixels = (std::size_t(4) << 20) / sizeof(Pixel);

  void take(std::size_t n, Row& r) {
    while (block_ < blocks_.size() && used_ + n > blocks_[block_].size) {
      ++block_;
      used_ = 0;
    }
    if (block_ == blocks_.size()) {
      Block b;
      b.size = std::max(n, kBlockPixels);
      b.pixels.getUnconstructed(b.size);
      b.cover.getUnconstructed(b.size);
      blocks_.push_back(std::move(b));
      used_ = 0;
    }
    Block& b = blocks_[block_];
    Pixel* pixels = b.pixels.getUnconstructed(b.size);
    if (used_ + n > b.constructed) {
      std::uninitialized_default_construct_n(pixels + b.constructed, used_ + n - b.constructed);
      b.constructed = used_ + n;
    }
    r.pixels = pixels + used_;
    r.cover = b.cover.getUnconstructed(b.size) + used_;
    used_ += n;
  }

  int top_ = 0;
  std::vector<Row> rows_;
  std::vector<Block> blocks_;
  std::size_t block_ = 0, used_ = 0;
  vigra::Rect2D box_;
};

}  // namespace kjblend
