// The swap files: where and how they are made, and failures of their reads and writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "platform/run_temp_dir.h"
#include "platform/swap_file.h"
#include "tests/vigra_ext/cached_file_image_test_fixture.h"

using namespace cache_test;
using platform::SwapFault;
using platform::SwapFile;
using platform::SwapFileError;
using platform::SwapOp;

namespace {

// Exercises the swap file first by itself and then through cached images whose small budget forces
// blocks out and back in. A hook consulted on the file's reads and writes can fail a call or cut
// it short, which stands in for a full disk or a bad read. The image tests follow one pattern:
// bring blocks into a known state, inject a fault, check that the exception left pins, blocks and
// budget consistent, then lift the fault and repeat the access. These two texts are compared in
// full with what the images throw.
const char kWriteError[] =
    "kjblend: error writing to image swap file.\nMost likely cause: No space for temporary "
    "files.\nMake sure that there is enough space in the temporary directory\n";
const char kReadError[] = "kjblend: error reading from image swap file.\n";

bool folderHasSwapNames(const std::filesystem::path& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(".reproject_tmp", 0) == 0) return true;
  return false;
}

SwapFault fail(int error) {
  SwapFault f;
  f.action = SwapFault::Action::Fail;
  f.error = error;
  return f;
}

// Caps a single transfer at the given number of bytes; 0 makes a call that reports no error but
// moves nothing.
SwapFault shortBy(std::size_t bytes) {
  SwapFault f;
  f.action = SwapFault::Action::Short;
  f.bytes = bytes;
  return f;
}

}  // namespace

TEST(SwapFile, AnonymousPrivateFileInTheGivenFolder) {
  const std::filesystem::path dir = platform::runTempDir();
  SwapFile f = SwapFile::create(dir, ".reproject_tmpXXXXXX");
  ASSERT_TRUE(f.isOpen());
  struct stat st {};
  // The file has no name to look up, so its mode and link count are read through the descriptor.
  ASSERT_EQ(0, ::fstat(f.nativeHandle(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777u);
  EXPECT_EQ(0u, st.st_nlink);  // nothing to find, nothing left behind
  EXPECT_FALSE(folderHasSwapNames(dir));

  // Offsets past 4 GiB: 64-bit positioning on a sparse file.
  const std::uint64_t far = 5ull << 30;
  const char out[] = "far away";
  // The size includes the terminating zero, so the bytes read back form a complete string for the
  // comparison.
  f.writeAt(out, sizeof out, far);
  char in[sizeof out] = {};
  f.readAt(in, sizeof in, far);
  EXPECT_STREQ(out, in);
}

TEST(SwapFile, ErrorsTellTheirKind) {
  struct Case {
    const char* name;
    std::function<void()> action;
    SwapFileError::Kind kind;
  };
  const Case cases[] = {
      {"missing folder",
       [] { SwapFile::create("/nonexistent-velmora-folder/sub", ".reproject_tmpXXXXXX"); },
       SwapFileError::Kind::Create},
      {"offset beyond the file range",
       [] {
         SwapFile f = SwapFile::create(platform::runTempDir(), ".reproject_tmpXXXXXX");
         char b = 0;
         // This offset is 2^64 - 9, which a signed 64-bit file position cannot hold, so the call
         // must be refused before a byte is written.
         f.writeAt(&b, 1, std::numeric_limits<std::uint64_t>::max() - 8);
       },
       SwapFileError::Kind::Seek},
      {"read past the end",
       [] {
         SwapFile f = SwapFile::create(platform::runTempDir(), ".reproject_tmpXXXXXX");
         char b[4];
         // The new file is empty, so the read meets its end at once. That has to be an error, not
         // a buffer left partly filled.
         f.readAt(b, sizeof b, 0);
       },
       SwapFileError::Kind::Read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.action();
      ADD_FAILURE() << "no exception";
    } catch (const SwapFileError& e) {
      EXPECT_EQ(c.kind, e.kind());
      EXPECT_STRNE("", e.what());
    }
  }
}

TEST(SwapFile, ShortTransfersAreCompleted) {
  SwapFile f = SwapFile::create(platform::runTempDir(), ".reproject_tmpXXXXXX");
  std::vector<char> out(100000);
  // The pattern repeats every 256 bytes and 777 is not a multiple of that, so a piece stored one
  // transfer too early or too late would not match.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(i * 31);
  int calls = 0;
  platform::setSwapFaultHook([&](SwapOp, std::uint64_t, std::size_t) {
    ++calls;
    return shortBy(777);  // every call moves at most 777 bytes
  });
  f.writeAt(out.data(), out.size(), 12345);
  std::vector<char> in(out.size());
  f.readAt(in.data(), in.size(), 12345);
  // The hook refers to the local counter, so it must be gone before the counter is.
  platform::setSwapFaultHook(nullptr);
  EXPECT_EQ(out, in);
  // The division rounds up: 128 full transfers move 99456 bytes and one more moves the last 544,
  // so 129 calls write and 129 read, 258 in all.
  EXPECT_EQ(2 * ((100000 + 776) / 777), calls);
}

using CachedFileImageSwap = CacheTest;

TEST_F(CachedFileImageSwap, SwapFileLivesInTheRunFolderWithoutAName) {
  setBudget(2);
  vigra::CachedFileImage<RGB8> img(2000, 1000);
  // Asking for a writable row is enough to mark block 0 as modified; without that its eviction
  // would need no write and no swap file.
  img.fetchRowForWriting(0);
  img.fetchRow(256);
  img.fetchRow(512);  // block 0 is written
  EXPECT_TRUE(img.hasSwapFile());
  EXPECT_FALSE(folderHasSwapNames(platform::runTempDir()));
  EXPECT_FALSE(folderHasSwapNames(std::filesystem::current_path()));
}

// Fills the four blocks of a 2000 x 1000 image (budget 2) with a pattern, so that blocks 0
// and 1 have been written to the swap file and 2 and 3 are resident and modified.
class CachedFileImageFaults : public CacheTest {
 protected:
  // Rows are visited from top to bottom because the callers rely on which blocks remain. With a
  // budget of two, block 2 replaces block 0 and block 3 replaces block 1.
  void fillPattern(vigra::CachedFileImage<RGB8>& img) {
    for (int y = 0; y < img.height(); ++y) {
      RGB8* row = img.fetchRowForWriting(y);
      for (int x = 0; x < img.width(); x += 97) row[x] = patternPixel<RGB8>(x, y);
    }
  }
  // Walking the whole height brings the evicted blocks back in, so this checks the file copies as
  // well as memory. A failed ASSERT_EQ leaves only this helper, not the calling test.
  void expectPattern(vigra::CachedFileImage<RGB8>& img) {
    for (int y = 0; y < img.height(); y += 13) {
      const RGB8* row = img.fetchRow(y);
      for (int x = 0; x < img.width(); x += 97)
        ASSERT_EQ(patternPixel<RGB8>(x, y), row[x]) << x << "," << y;
    }
  }
};

TEST_F(CachedFileImageFaults, FailedWriteKeepsTheVictimAndTheBooks) {
  struct Case {
    const char* name;
    SwapFault fault;
  };
  const Case cases[] = {{"write fails", fail(ENOSPC)}, {"write makes no progress", shortBy(0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The budget can be set again in the second round because the inner braces have destroyed the
    // first image.
    setBudget(2);
    {
      vigra::CachedFileImage<RGB8> img(2000, 1000);
      fillPattern(img);
      ASSERT_EQ((std::vector<int>{2, 3}), img.residentBlocks());
      SwapIoLog io;
      // Let a partial transfer through first, so that the failure strikes mid-block.
      io.inject([&, n = 0](const SwapIoLog::Call& call) mutable {
        if (call.op != SwapOp::Write) return SwapFault();
        // The first write moves 1000 bytes and the next one meets the fault, although the 256 rows
        // of a block hold 1536000 bytes.
        return n++ == 0 ? shortBy(1000) : c.fault;
      });
      try {
        img.fetchRow(0);
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(kWriteError, e.what());
      }
      EXPECT_EQ((std::vector<int>{2, 3}), img.residentBlocks());
      // Block 2 must still count as modified: its file copy is incomplete, so a later eviction has
      // to write it again in full.
      EXPECT_FALSE(img.isBlockClean(2));
      EXPECT_EQ(2, img.numBlocksAllocated());
      expectBooksBalanced(img);
      EXPECT_NE(std::string::npos, diagnostics().find("ERROR: "));

      io.inject(nullptr);  // the disk has room again: nothing was lost
      expectPattern(img);
      expectBooksBalanced(img);
    }
  }
}

TEST_F(CachedFileImageFaults, FailedReadLeavesTheRowUnfetched) {
  setBudget(2);
  vigra::CachedFileImage<RGB8> img(2000, 1000);
  fillPattern(img);
  SwapIoLog io;
  io.inject([](const SwapIoLog::Call& call) {
    return call.op == SwapOp::Read ? fail(EIO) : SwapFault();
  });
  try {
    img.fetchRow(0);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(kReadError, e.what());
  }
  EXPECT_EQ(1, img.numBlocksAllocated());  // block 2 made room; block 0 did not come in
  EXPECT_EQ((std::vector<int>{3}), img.residentBlocks());
  // The eviction had succeeded before the read failed, so the freed block goes back to the
  // director instead of being lost from the budget.
  EXPECT_EQ(1, director().availableBlocks());
  expectBooksBalanced(img);
  EXPECT_NE(std::string::npos, diagnostics().find(std::strerror(EIO)));

  io.inject(nullptr);
  expectPattern(img);
}

TEST_F(CachedFileImageFaults, IteratorKeepsItsPlaceWhenTheNextFetchFails) {
  // After the fill (budget 3) blocks 0, 2 and 3 are resident, mark on 3; block 1 is in the
  // file. The next miss evicts block 2.
  struct Case {
    const char* name;
    int fromRow;
    bool rowKept;  // false when the failed miss evicted the iterator's own block
  };
  const Case cases[] = {{"old block stays", 0, true}, {"old block was the victim", 700, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setBudget(3);
    {
      vigra::CachedFileImage<RGB8> img(2000, 1000);
      fillPattern(img);
      ASSERT_EQ((std::vector<int>{0, 2, 3}), img.residentBlocks());
      const vigra::CachedFileImage<RGB8>& cimg = img;
      vigra::ConstCachedFileImageIterator<RGB8> it = cimg.upperLeft() + vigra::Diff2D(0, c.fromRow);
      const RGB8* row = it.rowPointer();
      SwapIoLog io;
      io.inject([](const SwapIoLog::Call& call) {
        return call.op == SwapOp::Read ? fail(EIO) : SwapFault();
      });
      // Assigning to y fetches the new row at once, so the assignment itself throws, and y must
      // still show the old row afterwards.
      EXPECT_THROW(it.y = 300, std::runtime_error);
      EXPECT_EQ(c.fromRow, it.y);
      const int oldBlock = c.fromRow >> img.rowShift();
      if (c.rowKept) {
        EXPECT_EQ(row, it.rowPointer());
        EXPECT_EQ(1, img.pinCount(oldBlock));
        EXPECT_EQ(patternPixel<RGB8>(97, c.fromRow), it(97, 0));
      } else {
        EXPECT_EQ(nullptr, it.rowPointer());
        EXPECT_EQ(0, img.pinCount(oldBlock));
      }
      expectBooksBalanced(img);
      io.inject(nullptr);
      it.y = 300;
      EXPECT_EQ(patternPixel<RGB8>(97, 300), it(97, 0));
      // The pin moves with the iterator: row 300 lies in block 1 (300 >> 8), and the block it left
      // must not stay pinned.
      EXPECT_EQ(1, img.pinCount(1));
      EXPECT_EQ(0, img.pinCount(oldBlock));
    }
  }
}

TEST_F(CachedFileImageFaults, FailedEvictionOfAnotherImageKeepsBothRegistered) {
  setBudget(2);
  vigra::CachedFileImage<RGB8> a(2000, 1000);
  vigra::CachedFileImage<RGB8> b(2000, 1000);
  // Block 0 is resident since construction, so this marks it as modified without a miss.
  a.fetchRowForWriting(0)[0] = RGB8(1, 2, 3);
  SwapIoLog io;
  io.inject([](const SwapIoLog::Call& call) {
    return call.op == SwapOp::Write ? fail(ENOSPC) : SwapFault();
  });
  try {
    b.fetchRow(256);  // a missed least recently: its modified block 0 has to go
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(kWriteError, e.what());
  }
  EXPECT_EQ(2u, director().numImages());
  EXPECT_EQ(1, a.numBlocksAllocated());
  EXPECT_EQ(1, b.numBlocksAllocated());
  expectBooksBalanced(a, b);

  io.inject(nullptr);
  b.fetchRow(256);
  // An image may stay registered with no block in memory; its written pixels then exist only in
  // the swap file until the next fetch.
  EXPECT_EQ(0, a.numBlocksAllocated());
  EXPECT_EQ(RGB8(1, 2, 3), a.fetchRow(0)[0]);  // back from the file; b gave a block up
  EXPECT_EQ(1, b.numBlocksAllocated());
  expectBooksBalanced(a, b);
}
