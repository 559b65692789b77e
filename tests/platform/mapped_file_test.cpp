/*
 * Checks files opened or created through MappedFile and the views that MappedView maps from them.
 * The tests work on real files in a fresh folder, reading them back by ordinary streams to see
 * what reached the disk. Failures come back through the error code and an object that is not open
 * or not mapped. A file has to be grown before it can be mapped, and a view goes on working after
 * its file is closed.
 */
#include "platform/mapped_file.h"
#include "platform/run_temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::MappedFile;
using platform::MappedView;

namespace {

class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (platform::runTempDir() / "mapped-XXXXXX").string();
    // mkdtemp replaces the X's inside the string it is given, so the final name is known only
    // after the call.
    ASSERT_NE(nullptr, ::mkdtemp(templ.data()));
    dir = templ;
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path writeFile(const std::string& name, const std::string& content) {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

  static std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir;
};

TEST_F(MappedFileTest, CreateNewIsPrivateAndNeverReusesAName) {
  std::error_code ec;
  const fs::path target = writeFile("target", "keep");
  // A link waiting at the name: creating through it would open the target, whose contents are
  // checked below.
  fs::create_symlink(target, dir / "planted");
  const fs::path existing = writeFile("existing", "old");

  for (const fs::path& taken : {dir / "planted", existing}) {
    MappedFile f = MappedFile::createNew(taken, ec);
    EXPECT_FALSE(f.isOpen()) << taken;
    EXPECT_EQ(std::errc::file_exists, ec) << taken;
  }
  EXPECT_EQ("keep", readFile(target));
  EXPECT_EQ("old", readFile(existing));

  MappedFile f = MappedFile::createNew(dir / "fresh", ec);
  ASSERT_TRUE(f.isOpen()) << ec.message();
  struct stat st {};
  ASSERT_EQ(0, ::stat((dir / "fresh").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777u);
}

TEST_F(MappedFileTest, OpenExistingAcceptsOnlyRegularFiles) {
  const fs::path file = writeFile("file", "abc");
  fs::create_symlink(file, dir / "link");
  fs::create_directory(dir / "folder");
  // An ordinary open of a fifo for reading waits until someone writes, so this case also shows
  // that openExisting comes back.
  ASSERT_EQ(0, ::mkfifo((dir / "fifo").c_str(), 0600));

  std::error_code ec;
  EXPECT_TRUE(MappedFile::openExisting(file, ec).isOpen());
  // The link leads to a regular file and is refused all the same.
  for (const char* name : {"link", "folder", "fifo", "missing"}) {
    MappedFile f = MappedFile::openExisting(dir / name, ec);
    EXPECT_FALSE(f.isOpen()) << name;
    EXPECT_TRUE(ec) << name;
  }
}

TEST_F(MappedFileTest, SizeIsSixtyFourBit) {
  const fs::path p = writeFile("sparse", "");
  const std::uint64_t big = (std::uint64_t{5} << 30) + 7;  // past 32 bits
  // truncate extends the file without writing data, so it takes hardly any disk. Its size is
  // 5368709127, which cut to 32 bits would read as 1073741831.
  ASSERT_EQ(0, ::truncate(p.c_str(), static_cast<off_t>(big)));
  std::error_code ec;
  MappedFile f = MappedFile::openExisting(p, ec);
  ASSERT_TRUE(f.isOpen());
  EXPECT_EQ(big, f.size(ec));
  EXPECT_FALSE(ec);
}

TEST_F(MappedFileTest, SharedWritesReachTheFileCopyOnWriteDoNot) {
  std::error_code ec;
  const fs::path p = dir / "raw";
  {
    MappedFile f = MappedFile::createNew(p, ec);
    // A new file is empty and mapping past the end is refused, so it gets its six bytes first.
    ASSERT_TRUE(f.grow(6, ec)) << ec.message();
    EXPECT_EQ(6u, f.size(ec));
    MappedView v = MappedView::map(f, 6, MappedView::Access::Shared, ec);
    ASSERT_TRUE(v.isMapped()) << ec.message();
    std::memcpy(v.data(), "abcdef", 6);
  }
  EXPECT_EQ("abcdef", readFile(p));

  MappedFile f = MappedFile::openExisting(p, ec);
  MappedView v = MappedView::map(f, 6, MappedView::Access::CopyOnWrite, ec);
  ASSERT_TRUE(v.isMapped()) << ec.message();
  // The change goes to a private copy of the page: the view shows X while the file keeps its a.
  static_cast<char*>(v.data())[0] = 'X';
  EXPECT_EQ("abcdef", readFile(p));

  // The view outlives the descriptor and the name.
  f.close();
  fs::remove(p);
  EXPECT_EQ(0, std::memcmp(v.data(), "Xbcdef", 6));
}

TEST_F(MappedFileTest, MappingPastTheEndOfTheFileIsRefused) {
  const fs::path p = writeFile("short", "abc");
  std::error_code ec;
  MappedFile f = MappedFile::openExisting(p, ec);
  // The file has 3 bytes, so the fourth lies past its end but still in the same page, where the
  // system's own mapping call would not object. The refusal has to come from a check of the size.
  EXPECT_FALSE(MappedView::map(f, 4, MappedView::Access::CopyOnWrite, ec).isMapped());
  EXPECT_TRUE(ec);
  // An empty view and a file that is not open are refused in the same way, with an unmapped view.
  EXPECT_FALSE(MappedView::map(f, 0, MappedView::Access::CopyOnWrite, ec).isMapped());
  EXPECT_FALSE(MappedView::map(MappedFile(), 1, MappedView::Access::CopyOnWrite, ec).isMapped());
}

TEST_F(MappedFileTest, FreeDiskSpace) {
  EXPECT_GT(platform::freeDiskSpace(dir), 0u);
  // A folder that does not exist gives 0, not an exception.
  EXPECT_EQ(0u, platform::freeDiskSpace(dir / "no" / "such" / "folder"));
}

}  // namespace
