/*
 * Checks that replacing a file is all or nothing. The tests write through three functions, for
 * bytes, for a copy and for a writer that is given a temporary name, then look at the content, the
 * permissions and the number of entries in a fresh folder. That count is how a forgotten temporary
 * file shows up. Failures must throw and leave the target as it was.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "app/SafeFileWrite.h"
#include "tests/app/app_shell_test_support.h"

namespace {

namespace fs = std::filesystem;

// tmp is declared before target because target's initialiser reads its path; members are
// initialised in that order.
class SafeFileWriteTest : public ::testing::Test {
 protected:
  app_test::TempFolder tmp;
  fs::path target = tmp.path() / "file.txt";

  // Counts the direct entries of the folder, without going into subfolders.
  std::size_t entries() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()));
  }
};

unsigned plainCreateMode() {
  // The mask can be read this way only by setting another, so it is set and put back at once. With
  // a mask of 022 the result is 0666 & ~022 = 0644.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666u & ~unsigned(mask);
}

TEST_F(SafeFileWriteTest, EachWriterGivesTheModeItIsAskedFor) {
  const fs::path source = tmp.path() / "source.bin";
  // The source stays in the folder through all the cases, which is why each expects two entries:
  // this file and the target.
  WriteFileReplacing(source, "copied");
  const struct {
    const char* name;
    FileMode mode;
    unsigned expected;
    std::function<void(FileMode)> write;
  } cases[] = {
      {"bytes, private", FileMode::Private, 0600u,
       [&](FileMode m) { WriteFileReplacing(target, "copied", m); }},
      {"bytes, plain", FileMode::Plain, plainCreateMode(),
       [&](FileMode m) { WriteFileReplacing(target, "copied", m); }},
      {"copy, plain", FileMode::Plain, plainCreateMode(),
       [&](FileMode m) { CopyFileReplacing(source, target, m); }},
      {"by name, private", FileMode::Private, 0600u, [&](FileMode m) {
         // The writer gets a temporary name and must fill it; returning true says that the file is
         // ready to take the target's place.
         ReplaceFileVia(target, m, [](const fs::path& temp) {
           EXPECT_EQ(temp.extension(), ".txt");  // writers that go by the extension
           std::ofstream(temp) << "copied";
           return true;
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The target first gets the opposite mode, so a writer that kept the old file's permissions
    // would fail the check.
    WriteFileReplacing(target, "old", c.mode == FileMode::Private ? FileMode::Plain
                                                                  : FileMode::Private);
    c.write(c.mode);
    EXPECT_EQ(ReadWholeFile(target), "copied");
    EXPECT_EQ(unsigned(fs::status(target).permissions()), c.expected);
    EXPECT_EQ(entries(), 2u);  // no temporary file left
  }
}

TEST_F(SafeFileWriteTest, ALinkAtTheNameIsReplacedNotFollowed) {
  const fs::path elsewhere = tmp.path() / "elsewhere";
  WriteFileReplacing(elsewhere, "keep me");
  fs::create_symlink(elsewhere, target);
  WriteFileReplacing(target, "new", FileMode::Plain);
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(ReadWholeFile(target), "new");
  // Had the link been followed, the new text would have landed here.
  EXPECT_EQ(ReadWholeFile(elsewhere), "keep me");
}

TEST_F(SafeFileWriteTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  WriteFileReplacing(target, "old");
  const struct {
    const char* name;
    std::function<bool(const fs::path&)> write;
  } writers[] = {
      {"writer says no", [](const fs::path&) { return false; }},
      {"writer throws", [](const fs::path&) -> bool { throw std::runtime_error("disk full"); }},
      {"writer removes the file", [](const fs::path& temp) { return fs::remove(temp); }},
      {"writer leaves a link", [](const fs::path& temp) {
         // The writer reports success but leaves a link where its file was. That must be refused
         // as well, or the target would become a link to another file.
         fs::remove(temp);
         fs::create_symlink("/etc/passwd", temp);
         return true;
       }},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    // Any exception will do, since the cases fail in different ways: a false return, the writer's
    // own exception, or a true return with no regular file behind it.
    EXPECT_ANY_THROW(ReplaceFileVia(target, FileMode::Plain, w.write));
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(entries(), 1u);
  }
}

TEST_F(SafeFileWriteTest, ATargetThatCannotBeWrittenIsAnErrorNamingIt) {
  const fs::path missing = tmp.path() / "no folder" / "file.txt";
  // The second path ends in a separator and has no file name, so it names the folder itself.
  for (const fs::path& bad : {missing, tmp.path() / ""}) {
    try {
      WriteFileReplacing(bad, "x", FileMode::Plain);
      // Reached only when the write did not throw.
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(CopyFileReplacing(tmp.path() / "absent", target, FileMode::Plain),
               std::runtime_error);
  // The copy fails for want of a source, and must not have created an empty target on the way.
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
