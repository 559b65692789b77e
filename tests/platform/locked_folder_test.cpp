// Private folders that say whether their run is alive: a later start removes those of ended
// runs and never one still in use.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/locked_folder.h"

namespace fs = std::filesystem;

namespace {

class LockedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::temp_directory_path() /
           ("locked-folder-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so leftovers of an earlier run under the same name are
    // cleared first.
    fs::remove_all(base);
    fs::create_directories(base);
  }
  void TearDown() override { fs::remove_all(base); }
  fs::path base;
};

TEST_F(LockedFolderTest, MadePrivateAndRemovedByItsOwner) {
  platform::LockedFolder folder = platform::LockedFolder::Make(base, "cache-");
  const fs::path dir = folder.path();
  // Searching backwards from position 0 can match only at the start, so 0 means that the name
  // begins with the prefix.
  EXPECT_EQ(0, dir.filename().string().rfind("cache-", 0));
  struct stat st {};
  // lstat does not follow links, so the mode checked is that of the entry itself.
  ASSERT_EQ(0, ::lstat(dir.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  std::ofstream(dir / "a.raw") << "pixels";
  platform::LockedFolder moved = std::move(folder);
  // Nothing may be removed here, as the lock now belongs to the new owner. Had it been dropped
  // with the moved-from object, the sweep would count 1.
  EXPECT_EQ(0, platform::sweepUnlockedFolders(base, "cache-")) << "the lock went with the move";
  moved.Remove();
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(LockedFolderTest, ASweepRemovesOnlyFoldersNoRunHolds) {
  // Declared outside the cases so that the lock taken in one of them lasts beyond its function,
  // through the first sweep. In the first case the folder object is a temporary instead: its lock
  // goes when the function returns, and the folder stays behind.
  std::optional<platform::LockedFolder> held;
  struct Case {
    const char* name;
    std::function<fs::path()> plant;  // what stands at the name, made with a file inside
    bool removed;
  } cases[] = {
      {"a folder its run let go of",
       [&] { return platform::LockedFolder::Make(base, "cache-").path(); }, true},
      {"a user's own folder of the same name",
       [&] {
         fs::create_directories(base / "cache-mine");
         return base / "cache-mine";
       },
       false},
      {"a user's own folder with a lock file of its own",
       [&] {
         fs::create_directories(base / "cache-locked");
         // The name of the lock file is not enough to make a folder removable; this one has other
         // contents and must stay.
         std::ofstream(base / "cache-locked" / platform::kFolderLockName) << "someone else's";
         return base / "cache-locked";
       },
       false},
      {"a folder a live run holds",
       [&] {
         held.emplace(platform::LockedFolder::Make(base, "cache-"));
         return held->path();
       },
       false},
      {"a link to a folder",
       [&] {
         fs::create_directories(base / "elsewhere");
         // Returns the folder behind the link, so that a.raw lands there and its survival shows
         // that the sweep did not go through the link.
         fs::create_directory_symlink(base / "elsewhere", base / "cache-link");
         return base / "elsewhere";
       },
       false},
      {"a folder of another name",
       [&] {
         fs::create_directories(base / "photos");
         return base / "photos";
       },
       false},
  };
  std::vector<fs::path> planted;
  for (const Case& c : cases) {
    planted.push_back(c.plant());
    std::ofstream(planted.back() / "a.raw") << "pixels";
  }
  // A plain file with the prefix has to stay as well.
  std::ofstream(base / "cache-file") << "not a folder";
  int removed = 0;
  // Adds up the cases marked as removed, which is one, so the sweep's count is checked along with
  // the files.
  for (const Case& c : cases) removed += c.removed;
  EXPECT_EQ(removed, platform::sweepUnlockedFolders(base, "cache-"));
  for (std::size_t i = 0; i < planted.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(!cases[i].removed, fs::exists(planted[i] / "a.raw"));
  }
  // The link itself must remain too, not just what it points to.
  EXPECT_TRUE(fs::is_symlink(base / "cache-link"));
  EXPECT_TRUE(fs::is_regular_file(base / "cache-file"));
  // Once its run has ended, the held one goes too.
  held.reset();
  EXPECT_EQ(1, platform::sweepUnlockedFolders(base, "cache-"));
  // Index 3 is the case of the live run, so this depends on the order of the cases above.
  EXPECT_FALSE(fs::exists(planted[3]));
}

TEST_F(LockedFolderTest, AFolderThatCannotBeMadeSaysWhere) {
  try {
    // The parent folder is not created on the way: Make throws, and the message has to name the
    // path. Without an exception the next line records the failure.
    platform::LockedFolder::Make(base / "missing", "cache-");
    ADD_FAILURE() << "made in a folder that does not exist";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find((base / "missing").string())) << e.what();
  }
}

}  // namespace
