// Layout, registration, sizes and the errors of construction and budget changes.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include <vigra/error.hxx>

#include "tests/vigra_ext/cached_file_image_test_fixture.h"

using namespace cache_test;

namespace {

// Checks how a cached image divides its rows into blocks, and how image and director account for
// those blocks when images are made, resized, detached or refused. Tests that need a small budget
// set it before creating an image, because the director refuses a new allocation while one is
// registered. Small budgets push blocks out to the swap file, which separates content held in
// memory from content read back. The fixture expects no registered image at the end, so each must
// be destroyed or detached by then.
struct Layout {
  int rowsPerBlock;
  int blocksNeeded;
};

// The image lives only for this call and its two numbers are copied out before it goes, so one
// case leaves nothing registered for the next.
template <class T>
Layout layoutOf(int width, int height) {
  vigra::CachedFileImage<T> img(width, height);
  return {img.rowsPerBlock(), img.numBlocksNeeded()};
}

struct LayoutCase {
  const char* name;
  std::function<Layout(int, int)> layout;
  int width, height;
  Layout expected;
};

}  // namespace

using CachedFileImageLayout = CacheTest;

TEST_F(CachedFileImageLayout, RowsPerBlockAndBlocksNeeded) {
  // For a non-empty row the expected count is the largest power of two whose rows fit into 2097152
  // bytes, but at least 1. An rgb8 row of 2000 pixels takes 6000 bytes, so 349 would fit, 256 are
  // used and 1000 rows need 4 blocks. A width of 699050 gives 2097150 bytes and just fits; 699051
  // gives 2097153 and still gets one row per block.
  const LayoutCase cases[] = {
      {"grey 2000", layoutOf<unsigned char>, 2000, 1000, {1024, 1}},
      {"rgb8 2000", layoutOf<RGB8>, 2000, 1000, {256, 4}},
      {"rgb16s 2000", layoutOf<RGB16s>, 2000, 1000, {128, 8}},
      {"rgb16 2000", layoutOf<RGB16>, 2000, 1000, {128, 8}},
      {"grey 1 wide", layoutOf<unsigned char>, 1, 3, {2097152, 1}},
      {"rgb8 widest row that fits", layoutOf<RGB8>, 699050, 3, {1, 3}},
      {"rgb16 widest row that fits", layoutOf<RGB16>, 349525, 2, {1, 2}},
      {"rgb8 row wider than a block", layoutOf<RGB8>, 699051, 3, {1, 3}},
      {"width 0", layoutOf<RGB8>, 0, 10, {1, 10}},
      {"height 0", layoutOf<RGB8>, 2000, 0, {256, 0}},
      {"last block partial", layoutOf<RGB8>, 2000, 257, {256, 2}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    Layout got = c.layout(c.width, c.height);
    EXPECT_EQ(c.expected.rowsPerBlock, got.rowsPerBlock);
    EXPECT_EQ(c.expected.blocksNeeded, got.blocksNeeded);
  }
}

TEST_F(CachedFileImageLayout, NewImageHoldsBlockZeroFilledWithInitialValue) {
  vigra::CachedFileImage<RGB8> img;
  EXPECT_EQ(0u, director().numImages());
  EXPECT_EQ(0, img.numBlocksAllocated());

  img.resize(2000, 1000, RGB8(1, 2, 3));
  EXPECT_EQ(1u, director().numImages());
  EXPECT_EQ(std::vector<int>{0}, img.residentBlocks());
  EXPECT_EQ(0, img.mostRecentlyLoadedBlock());
  // Row 255 is the last one of block 0, which is resident from the start; row 999 lies in block 3
  // (999 / 256) and comes in only with its fetch.
  EXPECT_EQ(RGB8(1, 2, 3), img.fetchRow(255)[1999]);
  EXPECT_EQ(RGB8(1, 2, 3), img.fetchRow(999)[0]);  // a block never written reads as initial
  EXPECT_FALSE(img.hasSwapFile());
  expectBooksBalanced(img);

  vigra::CachedFileImage<unsigned char> byValue(2000, 1000);
  EXPECT_EQ(0, byValue.fetchRow(500)[10]);
  EXPECT_EQ(0u, byValue.cacheMisses());  // the whole mask is one block: it never misses
}

TEST_F(CachedFileImageLayout, HeightZeroHoldsOneBlockAndGivesItBack) {
  setBudget(2);
  {
    // Zero rows need no block, yet the image takes one of the two, and its destructor has to
    // return it.
    vigra::CachedFileImage<RGB8> img(2000, 0);
    EXPECT_EQ(1, img.numBlocksAllocated());
    EXPECT_EQ(1, director().availableBlocks());
  }
  EXPECT_EQ(2, director().availableBlocks());
}

TEST_F(CachedFileImageLayout, WidthZeroAndOversizedRowsWork) {
  setBudget(2);
  vigra::CachedFileImage<RGB8> empty(0, 10);
  EXPECT_NE(nullptr, empty.fetchRow(9));  // one row per block, no pixels
  empty.resize(0, 0, RGB8());

  // Rows of 3 MB: a block of one row each, larger than a pool chunk, still swapped.
  const int width = 1000000;
  vigra::CachedFileImage<RGB8> wide(width, 3);
  // Three one-row blocks cannot all stay within a budget of two, so at least one modified row has
  // to pass through the file. Marking the first and last pixel in different channels shows whether
  // both ends of the row came back in place.
  for (int y = 0; y < 3; ++y) {
    RGB8* row = wide.fetchRowForWriting(y);
    row[0] = RGB8(static_cast<unsigned char>(y + 1), 0, 0);
    row[width - 1] = RGB8(0, 0, static_cast<unsigned char>(y + 7));
  }
  for (int y = 0; y < 3; ++y) {
    SCOPED_TRACE(y);
    const RGB8* row = wide.fetchRow(y);
    EXPECT_EQ(RGB8(static_cast<unsigned char>(y + 1), 0, 0), row[0]);
    EXPECT_EQ(RGB8(0, 0, static_cast<unsigned char>(y + 7)), row[width - 1]);
  }
  EXPECT_TRUE(wide.hasSwapFile());
  expectBooksBalanced(empty, wide);
}

TEST_F(CachedFileImageLayout, ResizeDiscardsContent) {
  setBudget(2);
  vigra::CachedFileImage<RGB8> img(2000, 1000);
  for (int y : {0, 256, 512, 768}) img.fetchRowForWriting(y)[5] = RGB8(9, 9, 9);
  ASSERT_TRUE(img.isBlockInFile(0));

  img.resize(2000, 1000, RGB8(4, 5, 6));
  for (int y : {0, 256, 512, 768, 999}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(RGB8(4, 5, 6), img.fetchRow(y)[5]);
  }
  // Since the resize the blocks were only read, so evicting block 0 had nothing to write; true
  // here would mean that the old file copy still counted.
  EXPECT_FALSE(img.isBlockInFile(0));
  expectBooksBalanced(img);
}

TEST_F(CachedFileImageLayout, ErrorsCarryTheirTexts) {
  struct ErrorCase {
    const char* name;
    std::function<void()> action;
    std::string text;
  };
  const ErrorCase preconditions[] = {
      {"negative width", [] { vigra::CachedFileImage<RGB8> img(-1, 5); },
       "CachedFileImage::CachedFileImage(int width, int height): width and height must be >= 0.\n"},
      {"negative height", [] { vigra::CachedFileImage<unsigned char> img(5, -1); },
       "CachedFileImage::CachedFileImage(int width, int height): width and height must be >= 0.\n"},
      {"resize negative",
       [] {
         vigra::CachedFileImage<RGB16> img;
         img.resize(-3, 2, RGB16());
       },
       "CachedFileImage::resize(int width, int height, value_type const &): width and height "
       "must be >= 0.\n"},
      {"allocation with an image",
       [] {
         // The image must still be alive when the allocation is changed, or the call would be
         // accepted.
         vigra::CachedFileImage<RGB8> img(10, 10);
         director().setAllocation(4 * Director::kBlockSize);
       },
       "CachedFileImageDirector: attempt to change allocation after images have already been "
       "created."},
  };
  for (const ErrorCase& c : preconditions) {
    SCOPED_TRACE(c.name);
    try {
      c.action();
      ADD_FAILURE() << "no exception";
    } catch (const vigra::PreconditionViolation& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find("Precondition violation!"));
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.text)) << e.what();
    }
  }
  EXPECT_EQ(0u, director().numImages());

  // Accepted because no image is registered any more. A budget of zero lacks even the one block
  // that a new image takes, so the constructor has to throw.
  director().setAllocation(0);
  try {
    vigra::CachedFileImage<RGB8> img(10, 10);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(
        "CachedFileImageDirector::requestBlocksForNewImage(): no blocks available and attempt "
        "to free blocks failed.",
        e.what());
  }
  EXPECT_EQ(0u, director().numImages());
}

TEST_F(CachedFileImageLayout, PrintShowsBlocksAndMark) {
  setBudget(3);
  vigra::CachedFileImage<RGB8> img(2000, 1000);
  // Row 768 brings in block 3 and row 512 block 2, which fills the budget without evicting block
  // 0. The printed set is in block order, not in order of loading.
  img.fetchRow(768);
  img.fetchRow(512);
  std::ostringstream out;
  img.print(out);
  std::ostringstream expected;
  expected << "image " << static_cast<const void*>(&img)
           << " blocksAllocated=3/4 mrl=3 blocksInMemory={0 2 3 }\n";
  EXPECT_EQ(expected.str(), out.str());

  img.detach();
  std::ostringstream emptied;
  img.print(emptied);
  EXPECT_NE(std::string::npos, emptied.str().find("blocksAllocated=0/0 mrl=none blocksInMemory={}"));
}

TEST_F(CachedFileImageLayout, ResetDetachesImagesItDoesNotOwn) {
  setBudget(4);
  auto img = std::make_unique<vigra::CachedFileImage<RGB8>>(2000, 1000);
  img->fetchRowForWriting(300)[0] = RGB8(1, 1, 1);
  director().reset();
  EXPECT_EQ(0u, director().numImages());
  EXPECT_EQ(4, director().availableBlocks());
  EXPECT_EQ(0, img->width());
  EXPECT_EQ(0, img->numBlocksAllocated());
  EXPECT_NE(std::string::npos, diagnostics().find("WARN: "));
  // The owner can still reuse and destroy it.
  img->resize(100, 100, RGB8(2, 2, 2));
  EXPECT_EQ(RGB8(2, 2, 2), img->fetchRow(99)[99]);
  // This resets the pointer, not the director: the destructor has to return what the resize above
  // took.
  img.reset();
  EXPECT_EQ(4, director().availableBlocks());
  director().setAllocation(8 * Director::kBlockSize);  // allowed again once nothing is registered
}
