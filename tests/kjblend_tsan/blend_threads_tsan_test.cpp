// Two layers that disagree across a wide overlap, blended with the least-difference seam on
// several threads: the seam's distance fields, its costs and its cut run beside the hole
// filling and the split of the bands, all on the blend's kept threads. The result must not
// depend on how the threads were scheduled.
#include "kjblend/LayerBlender.h"
#include "kjblend/RowBands.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Layer = kjblend::CroppedLayer<vigra::UInt8>;

// Columns [x0, x1) of a 1000 x 400 canvas, in a pattern of its own.
void makeLayer(Layer& layer, int x0, int x1, int seed) {
  layer.clear(0);
  for (int y = 0; y < 400; ++y) {
    auto& row = layer.appendRow(x0, x1);
    for (int x = x0; x < x1; ++x) {
      const int v = (x * (3 + seed) + y * 7 + (x / 40 + y / 30) * 50 * seed) % 256;
      row.pixels[x - x0] = vigra::RGBValue<vigra::UInt8>(v, (v + 80) % 256, 255 - v);
      row.cover[x - x0] = 1;
    }
  }
}

std::vector<vigra::RGBValue<vigra::UInt8>> blend() {
  Layer a, b;
  makeLayer(a, 0, 700, 1);
  makeLayer(b, 300, 1000, 2);
  kjblend::LayerBlender<vigra::UInt8> blender(vigra::Size2D(1000, 400));
  blender.feed(a);
  blender.feed(b);
  const auto& image = blender.result();
  return std::vector<vigra::RGBValue<vigra::UInt8>>(image.data(), image.data() + 1000 * 400);
}

TEST(BlendThreadsTsan, SeamAndBandsOnSharedThreads) {
  kjblend::setBlendThreadCount(4);
  std::vector<vigra::RGBValue<vigra::UInt8>> first;
  {
    kjblend::BandThreadsScope threads;
    first = blend();
    EXPECT_EQ(first, blend());
  }
  kjblend::setBlendThreadCount(1);
  EXPECT_EQ(first, blend()) << "the threads changed the result";
  kjblend::setBlendThreadCount(0);
}

}  // namespace
