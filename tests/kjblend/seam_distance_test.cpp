// The seam's distance fields against vigra's exact transform: the same squared distances on
// masks with empty rows and columns, single pixels and large empty areas, on any thread count.
#include "kjblend/RowBands.h"
#include "kjblend/SeamMask.h"

#include <gtest/gtest.h>
#include <vigra/multi_array.hxx>
#include <vigra/multi_distance.hxx>

#include <functional>
#include <random>
#include <vector>

namespace {

struct Mask {
  const char* name;
  int w, h;
  std::function<bool(int x, int y, std::mt19937& rng)> own;
};

// Each mask must own at least one pixel, since the test expects a field for all of them. The
// slanted edge moves one column every three rows, from x < 20 at the top to x < 49 at row 89.
const Mask kMasks[] = {
    {"scattered pixels", 131, 77, [](int, int, std::mt19937& rng) { return rng() % 97 == 0; }},
    {"scattered over a box split into bands", 700, 500, [](int, int, std::mt19937& rng) { return rng() % 4999 == 0; }},
    {"one pixel", 64, 40, [](int x, int y, std::mt19937&) { return x == 50 && y == 3; }},
    {"a slanted edge", 200, 90, [](int x, int y, std::mt19937&) { return x < 20 + y / 3; }},
    {"one column", 9, 150, [](int x, int, std::mt19937&) { return x == 8; }},
    {"one row", 150, 9, [](int, int y, std::mt19937&) { return y == 0; }},
};

TEST(KjBlendSeamDistance, SquaredDistancesAreVigrasExactOnes) {
  for (int threads : {1, 3}) {
    kjblend::setBlendThreadCount(threads);
    for (const Mask& m : kMasks) {
      SCOPED_TRACE(testing::Message() << m.name << " on " << threads << " threads");
      // Seeded anew for each mask, so the random ones have the same pixels on 1 and on 3 threads.
      std::mt19937 rng(7);
      // Pixels in both count as nobody's own.
      vigra::BImage cover(m.w, m.h), both(m.w, m.h);
      vigra::MultiArray<2, float> expected(vigra::Shape2(m.w, m.h));
      for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
          const bool own = m.own(x, y, rng);
          // Shared pixels lie in both images, so taking the cover alone for a layer's own pixels
          // would give distances that are too short.
          const bool shared = !own && (x + y) % 5 == 0;
          cover(x, y) = own || shared;
          both(x, y) = shared;
          expected(x, y) = own ? 1.f : 0.f;
        }
      // With true, the zero pixels get their squared distance to the nearest own pixel, and own
      // pixels get 0. For the one pixel at (50, 3), the corner (0, 0) gets 2500 + 9 = 2509.
      vigra::separableMultiDistSquared(expected, expected, true);
      std::vector<float> out(std::size_t(m.w) * std::size_t(m.h));
      ASSERT_TRUE(kjblend::squaredDistancesToOwn(cover, both, out.data()));
      int differing = 0;
      // Exact comparison holds because squared distances are whole numbers, at most 699² + 499² =
      // 737602 here, which a float stores without rounding.
      for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) differing += out[std::size_t(y) * m.w + x] != expected(x, y);
      EXPECT_EQ(0, differing);
    }
  }
  kjblend::setBlendThreadCount(0);

  // Nothing of its own: no field.
  vigra::BImage cover(30, 20, vigra::UInt8(1)), both(30, 20, vigra::UInt8(1));
  std::vector<float> out(30 * 20);
  EXPECT_FALSE(kjblend::squaredDistancesToOwn(cover, both, out.data()));
}

}  // namespace
