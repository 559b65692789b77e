/*
 * Checks the byte scramble of MyCryptoop and its use on files through CryptConfigFile. For short
 * inputs the expected bytes are worked out here from the permutation and key tables; the round
 * trip rests on tour_test::Unscramble, and the file tests compare against the same scramble done
 * in memory. A file that is missing or cannot be replaced must give false and stay as it was.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/SafeFileWrite.h"
#include "publish/CPublishThread.h"
#include "publish/MyCryptoop.h"
#include "tests/shell/app_shell_test_support.h"
#include "tests/publish/tour_reader.h"

namespace {

using Bytes = std::vector<unsigned char>;

// 7 is odd, so the values repeat only after 256 bytes. The 20 bytes of a block therefore all
// differ, and a byte put in the wrong place shows.
Bytes counting(int n) {
  Bytes b(n);
  for (int i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 7 + 3);
  return b;
}

Bytes crypt(const Bytes& in) {
  Bytes out(in.size(), 0);
  MyCryptoop().Crypt(in.data(), out.data(), static_cast<std::int32_t>(in.size()));
  return out;
}

TEST(MyCryptoop, TablesAreAPermutationAndAKey) {
  std::vector<int> seen(MyCryptoop::kPermutation.begin(), MyCryptoop::kPermutation.end());
  std::sort(seen.begin(), seen.end());
  for (int k = 0; k < 20; ++k) EXPECT_EQ(seen[k], k);
}

// A block is permuted when more than 20 bytes remain from its start. With 40 bytes the first block
// has 40 left and is permuted, the second has exactly 20 and is only XORed. With 41 the second has
// 21 left and is permuted too, and byte 40 stays in place as the tail.
TEST(MyCryptoop, OnlyBlocksWithMoreThanTwentyBytesLeftArePermuted) {
  struct Case {
    int length;
    int permutedBlocks;
  } cases[] = {{1, 0}, {20, 0}, {21, 1}, {40, 1}, {41, 2}, {60, 2}, {61, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const Bytes in = counting(c.length);
    const Bytes out = crypt(in);
    for (int j = 0; j < c.length; ++j) {
      const int block = j / 20;
      unsigned char expected;
      if (block < c.permutedBlocks) {
        // Output position j holds the input byte k whose entry sends it there.
        const int k = int(std::find(MyCryptoop::kPermutation.begin(),
                                    MyCryptoop::kPermutation.end(), j % 20) -
                          MyCryptoop::kPermutation.begin());
        expected = in[block * 20 + k];
      } else {
        expected = in[j];
      }
      // The key restarts with each block and goes by output position, so it is applied after the
      // permutation.
      ASSERT_EQ(out[j], expected ^ MyCryptoop::kKey[j % 20]) << "byte " << j;
    }
  }
}

TEST(MyCryptoop, NothingIsWrittenForAnEmptyOrNegativeLength) {
  unsigned char src[4] = {1, 2, 3, 4};
  unsigned char dst[4] = {9, 9, 9, 9};
  MyCryptoop().Crypt(src, dst, 0);
  MyCryptoop().Crypt(src, dst, -5);
  EXPECT_EQ(std::string(dst, dst + 4), std::string(4, '\x09'));
}

TEST(MyCryptoop, UndoingTheScrambleRestoresEveryLengthAndEqualInputsGiveEqualOutputs) {
  for (int n : {0, 1, 19, 20, 21, 39, 40, 41, 400, 401}) {
    SCOPED_TRACE(n);
    const Bytes in = counting(n);
    const Bytes out = crypt(in);
    EXPECT_EQ(out, crypt(in));
    EXPECT_EQ(tour_test::Unscramble(std::string(out.begin(), out.end())),
              std::string(in.begin(), in.end()));
    // Two empty buffers are equal, so a difference can be asked for only from one byte up.
    if (n > 0) {
      EXPECT_NE(out, in);
    }
  }
}

class CryptFileTest : public ::testing::Test {
 protected:
  void SetUp() override { app_test::EnsureWx(); }
  app_test::TempFolder temp;
};

TEST_F(CryptFileTest, ScramblesTheFileInPlace) {
  for (int n : {0, 20, 41}) {
    SCOPED_TRACE(n);
    const auto path = temp.path() / ("f" + std::to_string(n));
    const Bytes in = counting(n);
    WriteFileReplacing(path, std::string(in.begin(), in.end()));
    ASSERT_TRUE(CPublishThread::CryptConfigFile(path));
    const Bytes out = crypt(in);
    EXPECT_EQ(ReadWholeFile(path), std::string(out.begin(), out.end()));
  }
}

TEST_F(CryptFileTest, AMissingFileIsLoggedAndNotCreated) {
  app_test::LogCapture log;
  const auto path = temp.path() / "none.xml";
  EXPECT_FALSE(CPublishThread::CryptConfigFile(path));
  EXPECT_FALSE(std::filesystem::exists(path));
  bool logged = false;
  for (const std::string& line : log.lines)
    logged |= line.find("Create config fail. flash") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(CryptFileTest, AFileThatCannotBeReplacedIsLeftAsItWas) {
  // A file nobody may write here, root included: its folder takes no new files.
  const std::filesystem::path proc = "/proc/self/cmdline";
  const std::string before = ReadWholeFile(proc);
  EXPECT_FALSE(CPublishThread::CryptConfigFile(proc));
  EXPECT_EQ(ReadWholeFile(proc), before);

  // Root leaves only this second half out; the check on /proc has run by then.
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  const auto path = temp.path() / "readonly.xml";
  WriteFileReplacing(path, "<Root/>");
  // The owner may still read the file, so a refusal here comes from the missing write permission.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  EXPECT_FALSE(CPublishThread::CryptConfigFile(path));
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  EXPECT_EQ(ReadWholeFile(path), "<Root/>");
}

}  // namespace
