// Eviction order, the modified marks, pins and random access against an in-memory copy.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/vigra_ext/cached_file_image_test_fixture.h"

using namespace cache_test;
using platform::SwapOp;

using CachedFileImageEviction = CacheTest;

namespace {
constexpr std::uint64_t kRgb8BlockBytes = 256ull * 2000 * 3;  // 2000 x 1000 RGB 8-bit
}

TEST_F(CachedFileImageEviction, VictimIsTheBlockBeforeTheMark) {
  struct Step {
    int row;
    std::vector<int> resident;
    int mark;
  };
  struct Case {
    const char* name;
    int budget;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"budget 2",
       2,
       {{256, {0, 1}, 1},
        {512, {1, 2}, 2},
        {768, {2, 3}, 3},
        {0, {0, 3}, 0},     // block 2 goes: it lies before the mark
        {256, {0, 1}, 1}}},  // mark on the first block: the last one goes
      {"budget 3", 3, {{256, {0, 1}, 1}, {512, {0, 1, 2}, 2}, {768, {0, 2, 3}, 3}}},
      {"run of blocks moves the mark", 4, {{768, {0, 3}, 3}, {512, {0, 2, 3}, 3}, {256, {0, 1, 2, 3}, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setBudget(c.budget);
    {
      vigra::CachedFileImage<RGB8> img(2000, 1000);
      for (const Step& s : c.steps) {
        SCOPED_TRACE(s.row);
        img.fetchRow(s.row);
        EXPECT_EQ(s.resident, img.residentBlocks());
        EXPECT_EQ(s.mark, img.mostRecentlyLoadedBlock());
        expectBooksBalanced(img);
      }
    }
  }
}

TEST_F(CachedFileImageEviction, OnlyModifiedBlocksAreWritten) {
  setBudget(2);
  SwapIoLog io;
  vigra::CachedFileImage<RGB8> img(2000, 1000);
  img.fetchRowForWriting(0)[7] = RGB8(7, 7, 7);  // block 0 modified
  img.fetchRow(256);                              // block 1 only read
  img.fetchRowForWriting(600);                    // block 2 fetched for writing, unchanged
  EXPECT_EQ(std::vector<std::uint64_t>{0}, io.offsets(SwapOp::Write));
  img.fetchRow(768);  // block 1 goes: clean, dropped
  EXPECT_EQ(std::vector<std::uint64_t>{0}, io.offsets(SwapOp::Write));
  img.fetchRow(0);  // block 2 goes: written though no pixel changed
  EXPECT_EQ((std::vector<std::uint64_t>{0, 2 * kRgb8BlockBytes}), io.offsets(SwapOp::Write));
  EXPECT_EQ(std::vector<std::uint64_t>{0}, io.offsets(SwapOp::Read));
  EXPECT_EQ(RGB8(7, 7, 7), img.fetchRow(0)[7]);
  EXPECT_TRUE(img.isBlockInFile(0));
  EXPECT_FALSE(img.isBlockInFile(1));
  EXPECT_TRUE(img.isBlockClean(0));  // just read back
}

TEST_F(CachedFileImageEviction, ReadOnlyImagesNeverTouchTheDisk) {
  setBudget(2);
  SwapIoLog io;
  vigra::CachedFileImage<RGB16> img;
  img.resize(2000, 1000, RGB16(1, 2, 3));
  for (int y = 0; y < 1000; y += 50) EXPECT_EQ(RGB16(1, 2, 3), img.fetchRow(y)[1999]);
  for (int y = 999; y >= 0; y -= 70) EXPECT_EQ(RGB16(1, 2, 3), img.fetchRow(y)[0]);
  EXPECT_EQ(0u, io.count(SwapOp::Write));
  EXPECT_EQ(0u, io.count(SwapOp::Read));
  EXPECT_FALSE(img.hasSwapFile());
}

TEST_F(CachedFileImageEviction, MissTakesFromTheLeastRecentlyMissedOtherImage) {
  setBudget(2);
  vigra::CachedFileImage<RGB8> a(2000, 1000);
  vigra::CachedFileImage<RGB8> b(2000, 1000);
  EXPECT_EQ(0, director().availableBlocks());

  a.fetchRow(256);  // b missed least recently and gives its block up
  EXPECT_EQ(2, a.numBlocksAllocated());
  EXPECT_EQ(0, b.numBlocksAllocated());

  b.fetchRow(0);  // now a is at the front: a gives one up
  EXPECT_EQ(1, a.numBlocksAllocated());
  EXPECT_EQ(1, b.numBlocksAllocated());

  b.fetchRow(256);  // a again (b is never its own donor while another image holds blocks)
  EXPECT_EQ(0, a.numBlocksAllocated());
  EXPECT_EQ(2, b.numBlocksAllocated());

  b.fetchRow(512);  // b alone holds blocks: it gives up one of its own
  EXPECT_EQ(0, a.numBlocksAllocated());
  EXPECT_EQ((std::vector<int>{1, 2}), b.residentBlocks());
  expectBooksBalanced(a, b);
}

TEST_F(CachedFileImageEviction, PinnedBlocksAreNeverEvicted) {
  setBudget(2);
  vigra::CachedFileImage<RGB8> img(2000, 1000);
  img.fetchRowForWriting(10)[3] = RGB8(5, 6, 7);
  {
    vigra::CachedFileImageRowPin<RGB8> pin = img.pinRow(10);
    const RGB8* held = pin.get();
    img.fetchRow(256);
    img.fetchRow(512);  // block 0 lies before the mark but is pinned: block 1 goes
    EXPECT_EQ((std::vector<int>{0, 2}), img.residentBlocks());
    img.fetchRow(768);
    EXPECT_EQ((std::vector<int>{0, 3}), img.residentBlocks());
    EXPECT_EQ(held, pin.get());
    EXPECT_EQ(RGB8(5, 6, 7), pin[3]);
    EXPECT_EQ(1, img.pinCount(0));
  }
  EXPECT_EQ(0, img.pinCount(0));
  EXPECT_TRUE(diagnostics().empty()) << diagnostics();
}

TEST_F(CachedFileImageEviction, AllBlocksPinnedGoesOverBudgetWithAWarning) {
  setBudget(1);
  vigra::CachedFileImage<RGB8> img(2000, 1000);
  {
    auto top = img.pinRowForWriting(0);
    top[0] = RGB8(1, 2, 3);
    auto second = img.pinRow(256);  // nothing can be evicted: one block over the budget
    ASSERT_TRUE(second);
    EXPECT_EQ(2, img.numBlocksAllocated());
    EXPECT_EQ(-1, director().availableBlocks());
    EXPECT_NE(std::string::npos, diagnostics().find("WARN: ")) << diagnostics();
    EXPECT_EQ(RGB8(1, 2, 3), top[0]);
    expectBooksBalanced(img);
  }
  img.fetchRow(512);  // the pins are gone: the next miss pays the extra block back
  EXPECT_EQ(1, img.numBlocksAllocated());
  EXPECT_EQ(0, director().availableBlocks());
  EXPECT_EQ(RGB8(1, 2, 3), img.fetchRow(0)[0]);
  expectBooksBalanced(img);
}

// Random reads and writes over an image four times the budget, checked against a plain copy.
template <class T>
class CachedFileImageRandomAccess : public CacheTest {};
typedef ::testing::Types<unsigned char, RGB8, RGB16s, RGB16> CachedPixelTypes;
TYPED_TEST_SUITE(CachedFileImageRandomAccess, CachedPixelTypes);

TYPED_TEST(CachedFileImageRandomAccess, MatchesAnInMemoryCopy) {
  typedef TypeParam T;
  const int budget = 3;
  this->setBudget(budget);
  const int width = 700;
  int rowsPerBlock;
  {
    vigra::CachedFileImage<T> probe(width, 1);
    rowsPerBlock = probe.rowsPerBlock();
  }
  const int height = rowsPerBlock * budget * 4;

  SwapIoLog io;
  const T initial = patternPixel<T>(3, 4, 5);
  vigra::CachedFileImage<T> img;
  img.resize(width, height, initial);
  std::vector<T> ref(static_cast<std::size_t>(width) * height, initial);
  std::mt19937 rng(5489);
  std::uniform_int_distribution<int> rowDist(0, height - 1), colDist(0, width - 1);

  // Reads alone never write to the swap file.
  for (int i = 0; i < 200; ++i) {
    int y = rowDist(rng), x = colDist(rng);
    ASSERT_EQ(initial, img.fetchRow(y)[x]);
  }
  EXPECT_EQ(0u, io.count(SwapOp::Write));

  for (int i = 0; i < 1500; ++i) {
    int y = rowDist(rng), x = colDist(rng);
    if (rng() % 2) {
      T v = patternPixel<T>(x, y, i);
      img.fetchRowForWriting(y)[x] = v;
      ref[static_cast<std::size_t>(y) * width + x] = v;
    } else {
      ASSERT_EQ(ref[static_cast<std::size_t>(y) * width + x], img.fetchRow(y)[x]) << i;
    }
  }
  // Two read passes: the first writes out what is still modified, the second writes nothing.
  for (int pass = 0; pass < 2; ++pass) {
    std::size_t writesBefore = io.count(SwapOp::Write);
    for (int y = 0; y < height; ++y) {
      auto pin = img.pinRow(y);
      ASSERT_EQ(0, std::memcmp(&ref[static_cast<std::size_t>(y) * width], pin.get(),
                               sizeof(T) * static_cast<std::size_t>(width)))
          << "row " << y;
    }
    if (pass == 1) {
      EXPECT_EQ(writesBefore, io.count(SwapOp::Write));
    }
  }
  EXPECT_GT(io.count(SwapOp::Write), 0u);
  EXPECT_LE(img.numBlocksAllocated(), budget);
  this->expectBooksBalanced(img);
}

// An image whose one block looked free when counted but was pinned by a lock-free reader
// before its eviction: the director must go on to the next image, or over the budget, and
// never fail the miss of another image.
TEST_F(CachedFileImageEviction, ABlockPinnedBetweenTheCountAndTheEvictionIsPassedOver) {
  class JustPinned : public vigra::CachedFileImageBase {
   public:
    int numBlocksAllocated() const override { return 1; }
    int numBlocksNeeded() const override { return 1; }
    void swapOutBlock() override {
      throw std::runtime_error("Attempt to free a block from an image whose blocks are all in use.");
    }
    bool trySwapOutBlock() override { return false; }
    void print() const override {}
    int numBlocksEvictable() const override { return 1; }
    void detach() override {}
  };
  setBudget(1);
  JustPinned pinned;
  {
    std::lock_guard<std::recursive_mutex> lock(director().mutex());
    director().requestBlocksForNewImage(1, &pinned);
  }
  {
    vigra::CachedFileImage<RGB8> img(2000, 1000);
    EXPECT_NO_THROW(img.fetchRowForWriting(0)[0] = RGB8(1, 2, 3));
    EXPECT_NO_THROW(img.fetchRow(600));
    EXPECT_EQ(RGB8(1, 2, 3), img.fetchRow(0)[0]);
    EXPECT_NE(std::string::npos, diagnostics().find("over the budget")) << diagnostics();
  }
  std::lock_guard<std::recursive_mutex> lock(director().mutex());
  director().releaseImage(&pinned, 1);
}
