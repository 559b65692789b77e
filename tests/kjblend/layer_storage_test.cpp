// How the blender holds layers and its working images: rows packed into blocks must never
// share storage, storage given back must come again on the next layer, and a blend whose
// working images were given back mid-way must come out as one that kept them.
#include "kjblend/CroppedLayer.h"
#include "kjblend/LayerBlender.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Layer = kjblend::CroppedLayer<vigra::UInt8>;
using Pixel = Layer::Pixel;

vigra::UInt8 valueAt(int x, int y, int seed) { return vigra::UInt8((x * 7 + y * 13 + seed * 29) % 251 + 1); }

// Rows of the given widths from panorama row top on, every pixel telling where it lies.
void fill(Layer& layer, int top, const std::vector<int>& widths, int seed) {
  layer.clear(top);
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const int y = top + int(i);
    auto& row = layer.appendRow(5, 5 + widths[i]);
    for (int x = row.x0; x < row.x1; ++x) {
      const vigra::UInt8 v = valueAt(x, y, seed);
      row.pixels[x - row.x0] = Pixel(v, vigra::UInt8(v ^ 0x55), vigra::UInt8(255 - v));
      row.cover[x - row.x0] = vigra::UInt8((x + y) % 3 != 0);
    }
  }
}

// Every row still holds what was written into it, so no two rows were given the same storage.
void expectIntact(const Layer& layer, int top, const std::vector<int>& widths, int seed) {
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const int y = top + int(i);
    const auto& row = layer.row(y);
    ASSERT_EQ(row.x1 - row.x0, widths[i]) << "row " << y;
    for (int x = row.x0; x < row.x1; ++x) {
      const vigra::UInt8 v = valueAt(x, y, seed);
      ASSERT_EQ(row.pixels[x - row.x0], Pixel(v, vigra::UInt8(v ^ 0x55), vigra::UInt8(255 - v)))
          << "pixel " << x << "," << y;
      ASSERT_EQ(row.cover[x - row.x0], vigra::UInt8((x + y) % 3 != 0)) << "cover " << x << "," << y;
    }
  }
}

TEST(CroppedLayer, RowsAcrossBlocksKeepTheirOwnPixels) {
  // A block holds about 1.4 million 8-bit pixels: rows that fill blocks unevenly, an empty row,
  // a row wider than a block and rows after it.
  std::vector<int> widths(700, 3001);
  widths[100] = 0;
  widths.push_back(1500000);
  for (int i = 0; i < 50; ++i) widths.push_back(777 + i);
  const struct {
    const char* name;
    bool release;
  } cases[] = {{"storage kept", false}, {"storage given back", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer;
    fill(layer, 10, widths, 1);
    expectIntact(layer, 10, widths, 1);
    if (c.release) layer.release();
    // The next layer, in other widths, on the storage kept or made anew.
    std::vector<int> next(widths.rbegin(), widths.rend());
    fill(layer, 3, next, 2);
    expectIntact(layer, 3, next, 2);
    EXPECT_EQ(layer.box(), vigra::Rect2D(5, 3, 5 + 1500000, 3 + int(next.size())));
  }
}

// A layer of the blend: a vertical band of columns [x0, x1) with a ramp that differs per layer.
void band(Layer& layer, int x0, int x1, int height, int seed) {
  layer.clear(0);
  for (int y = 0; y < height; ++y) {
    auto& row = layer.appendRow(x0, x1);
    for (int x = x0; x < x1; ++x) {
      const vigra::UInt8 v = vigra::UInt8(40 + seed * 50 + (x + y) % 60);
      row.pixels[x - x0] = Pixel(v, vigra::UInt8(v / 2), vigra::UInt8(255 - v));
      row.cover[x - x0] = 1;
    }
  }
}

TEST(LayerBlender, WorkingImagesGivenBackComeAgainWithTheSameResult) {
  const vigra::Size2D size(160, 48);
  const int bands[][2] = {{0, 70}, {40, 120}, {90, 160}, {20, 60}};
  kjblend::LayerBlender<vigra::UInt8> kept(size), released(size);
  Layer layer;
  for (const auto& b : bands) {
    band(layer, b[0], b[1], size.y, b[0] / 10);
    kept.feed(layer);
    released.feed(layer);
    released.releaseWorkspace();
  }
  for (int y = 0; y < size.y; ++y)
    for (int x = 0; x < size.x; ++x) {
      ASSERT_EQ(released.result()(x, y), kept.result()(x, y)) << x << "," << y;
      ASSERT_EQ(released.coverage()(x, y), kept.coverage()(x, y)) << x << "," << y;
    }
  EXPECT_EQ(released.rowSpans(), kept.rowSpans());
}

}  // namespace
