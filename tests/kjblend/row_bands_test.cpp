// The blend's kept threads shared by several callers at once: every band of every caller runs
// once, a band may split its rows again, and a band's failure reaches its own caller only.
#include "kjblend/RowBands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

// Rows covered by forRowBands, each counted where it ran.
std::vector<int> coveredRows(int rows, bool nested) {
  std::vector<std::atomic<int>> seen(static_cast<std::size_t>(rows));
  kjblend::forRowBands(rows, std::size_t(1) << 20, [&](int, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      if (!nested) {
        ++seen[std::size_t(y)];
        continue;
      }
      std::atomic<int> inner{0};
      kjblend::forRowBands(64, std::size_t(1) << 20, [&](int, int a, int b) { inner += b - a; });
      if (inner == 64) ++seen[std::size_t(y)];
    }
  });
  std::vector<int> counts;
  for (const auto& s : seen) counts.push_back(s.load());
  return counts;
}

TEST(RowBands, SharedThreadsRunEveryCallersBandsOnce) {
  kjblend::setBlendThreadCount(6);
  {
    kjblend::BandThreadsScope threads;
    for (int round = 0; round < 20; ++round) {
      auto a = kjblend::bandAsync([] { return coveredRows(997, false); });
      auto b = kjblend::bandAsync([] { return coveredRows(64, true); });
      auto failing = kjblend::bandAsync([] {
        kjblend::forRowBands(100, std::size_t(1) << 20, [](int band, int, int) {
          if (band == 2) throw std::runtime_error("band 2");
        });
      });
      const std::vector<int> here = coveredRows(500, false);
      EXPECT_EQ(std::vector<int>(997, 1), a.get());
      EXPECT_EQ(std::vector<int>(64, 1), b.get());
      EXPECT_THROW(failing.get(), std::runtime_error);
      EXPECT_EQ(std::vector<int>(500, 1), here);
    }
  }
  kjblend::setBlendThreadCount(0);
}

}  // namespace
