// The largest value of each window against a search of the window, for lines shorter and
// longer than a window and for windows that end inside the last block, in place and not.
#include "kjblend/WindowMax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(WindowMax, GivesEachWindowsLargestValue) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> value(0.f, 100.f);
  struct Case {
    int n, count, radius;
  } cases[] = {{1, 1, 3}, {5, 1, 3}, {7, 2, 3}, {8, 3, 3}, {20, 1, 1}, {23, 4, 2}, {100, 3, 7}, {64, 64, 32}, {9, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " radius " + std::to_string(c.radius));
    std::vector<float> line(std::size_t(c.n) * c.count);  // value j of line i at [j * count + i]
    for (float& v : line) v = value(rng);
    std::vector<float> expected(line.size());
    for (int i = 0; i < c.count; ++i)
      for (int j = 0; j < c.n; ++j) {
        float most = 0;
        for (int t = std::max(0, j - c.radius); t <= std::min(c.n - 1, j + c.radius); ++t)
          most = std::max(most, line[std::size_t(t) * c.count + i]);
        expected[std::size_t(j) * c.count + i] = most;
      }
    std::vector<float> ahead(line.size()), behind(line.size()), out(line.size(), -1.f);
    const auto at = [&](int i, int j) { return line[std::size_t(j) * c.count + i]; };
    kjblend::windowMax(c.n, c.count, c.radius, at, ahead.data(), behind.data(),
                       [&](int i, int j) -> float& { return out[std::size_t(j) * c.count + i]; });
    EXPECT_EQ(expected, out);
    kjblend::windowMax(c.n, c.count, c.radius, at, ahead.data(), behind.data(),
                       [&](int i, int j) -> float& { return line[std::size_t(j) * c.count + i]; });
    EXPECT_EQ(expected, line) << "in place";
  }
}

}  // namespace
