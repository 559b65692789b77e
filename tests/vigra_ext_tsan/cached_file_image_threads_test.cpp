// Several threads reading and writing different rows of shared cached images under a budget
// of a few blocks; run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "vigra_ext/CachedFileImage.h"
#include "zeriv_utils/diagnostics.h"

namespace {

using Director = vigra::CachedFileImageDirector;
typedef vigra::RGBValue<unsigned char> RGB8;

constexpr int kThreads = 4;
constexpr int kWidth = 2000;
constexpr int kHeight = 1000;  // 4 blocks of RGB 8-bit, 1 of grey

// Bands of 8 rows go to the threads in turn, so every block is shared by all of them.
int ownerOf(int y) { return (y / 8) % kThreads; }

RGB8 pixelFor(int x, int y, int round) {
  return RGB8(static_cast<unsigned char>(x + round), static_cast<unsigned char>(y),
              static_cast<unsigned char>(round * 7));
}

class CachedFileImageThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    Director::getInstance().reset();
    Director::getInstance().setAllocation(3 * Director::kBlockSize);
    previous_ = zeriv_utils::setDiagnosticStream(&diag_);  // over-budget warnings
  }
  void TearDown() override {
    zeriv_utils::setDiagnosticStream(previous_);
    Director::getInstance().reset();
    Director::getInstance().setAllocation(Director::kDefaultAllocation);
  }

  template <class F>
  static void runThreads(F work) {
    std::vector<std::thread> threads;
    std::vector<std::exception_ptr> errors(kThreads);
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        try {
          work(t);
        } catch (...) {
          errors[static_cast<std::size_t>(t)] = std::current_exception();
        }
      });
    for (auto& th : threads) th.join();
    for (auto& e : errors)
      if (e) std::rethrow_exception(e);
  }

 private:
  std::ostringstream diag_;
  std::ostream* previous_ = nullptr;
};

TEST_F(CachedFileImageThreads, SweepsWithIteratorsAndRandomPins) {
  vigra::CachedFileImage<RGB8> image(kWidth, kHeight);
  vigra::CachedFileImage<unsigned char> mask(kWidth, kHeight);
  std::atomic<int> mismatches{0};

  // Top-to-bottom sweeps, as the remap stripes do: write image and mask, then read back.
  runThreads([&](int t) {
    vigra::CachedFileImageIterator<RGB8> it = image.upperLeft();
    vigra::CachedFileImageIterator<unsigned char> alpha = mask.upperLeft();
    for (int y = 0; y < kHeight; ++y, ++it.y, ++alpha.y) {
      if (ownerOf(y) != t) continue;
      RGB8* row = it.rowIterator();
      unsigned char* a = alpha.rowIterator();
      for (int x = 0; x < kWidth; x += 7) {
        row[x] = pixelFor(x, y, 0);
        a[x] = static_cast<unsigned char>(y + t);
      }
    }
    const vigra::CachedFileImage<RGB8>& c = image;
    for (auto r = c.upperLeft(); r.y < kHeight; ++r.y) {
      if (ownerOf(r.y) != t) continue;
      for (int x = 0; x < kWidth; x += 7)
        if (r.rowIterator()[x] != pixelFor(x, r.y, 0)) ++mismatches;
    }
  });
  EXPECT_EQ(0, mismatches.load());

  // Random rows of each thread's own bands, through pins.
  runThreads([&](int t) {
    std::mt19937 rng(5489u + static_cast<unsigned>(t));
    std::uniform_int_distribution<int> band(0, kHeight / 8 / kThreads - 1), inBand(0, 7);
    std::vector<int> rounds(kHeight, 0);
    for (int i = 0; i < 60; ++i) {
      int y = (band(rng) * kThreads + t) * 8 + inBand(rng);
      if (y >= kHeight) continue;
      int x = static_cast<int>(rng() % kWidth);
      {
        auto pin = image.pinRowForWriting(y);
        pin[x] = pixelFor(x, y, ++rounds[static_cast<std::size_t>(y)]);
      }
      auto check = image.pinRow(y);
      if (check[x] != pixelFor(x, y, rounds[static_cast<std::size_t>(y)])) ++mismatches;
    }
  });
  EXPECT_EQ(0, mismatches.load());

  for (int y = 0; y < kHeight; y += 11) {
    auto pin = mask.pinRow(y);
    EXPECT_EQ(static_cast<unsigned char>(y + ownerOf(y)), pin[0]) << y;
  }
  std::int64_t held = image.numBlocksAllocated() + mask.numBlocksAllocated();
  EXPECT_EQ(Director::getInstance().totalBlocks(), Director::getInstance().availableBlocks() + held);
}

TEST_F(CachedFileImageThreads, ImagesComeAndGoWhileOthersMiss) {
  vigra::CachedFileImage<RGB8> shared(kWidth, kHeight);
  runThreads([&](int t) {
    for (int round = 0; round < 3; ++round) {
      if (t % 2 == 0) {
        // Own short-lived images: registration and release against the others' misses.
        vigra::CachedFileImage<RGB8> own(kWidth, 600);
        own.pinRowForWriting(599)[1] = RGB8(1, 2, 3);
        if (own.pinRow(599)[1] != RGB8(1, 2, 3)) ADD_FAILURE() << "own image lost a pixel";
      } else {
        for (int y = t * 8; y < kHeight; y += 256) shared.pinRowForWriting(y)[t] = RGB8(9, 9, 9);
      }
    }
  });
  EXPECT_EQ(1u, Director::getInstance().numImages());
}

// Readers pin and read rows of one image without the lock while another thread's misses
// evict its blocks: a reader must never see a block that is being taken away.
TEST_F(CachedFileImageThreads, LockFreeHitsRaceEviction) {
  vigra::CachedFileImage<RGB8> shared(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) shared.pinRowForWriting(y)[y % kWidth] = pixelFor(y % kWidth, y, 1);
  vigra::CachedFileImage<RGB8> other(kWidth, kHeight);
  std::atomic<int> mismatches{0};
  runThreads([&](int t) {
    if (t == kThreads - 1) {
      for (int round = 0; round < 4; ++round)
        for (int y = 0; y < kHeight; y += 64) other.pinRowForWriting(y)[0] = pixelFor(0, y, round);
      return;
    }
    const vigra::CachedFileImage<RGB8>& c = shared;
    std::mt19937 rng(77u + static_cast<unsigned>(t));
    vigra::CachedFileImageRowPin<RGB8> pin;
    for (int i = 0; i < 400; ++i) {
      const int y = static_cast<int>(rng() % kHeight);
      if (i % 2) {
        pin = c.pinRow(y);
      } else {
        if (!pin) pin = c.pinRow(y);
        pin.repin(y);
      }
      if (pin[y % kWidth] != pixelFor(y % kWidth, y, 1)) ++mismatches;
    }
  });
  EXPECT_EQ(0, mismatches.load());
  for (int b = 0; b < shared.numBlocksNeeded(); ++b) EXPECT_EQ(0, shared.pinCount(b)) << b;
  std::int64_t held = shared.numBlocksAllocated() + other.numBlocksAllocated();
  EXPECT_EQ(Director::getInstance().totalBlocks(), Director::getInstance().availableBlocks() + held);
}

}  // namespace
