/*
 * Checks that replacing a file leaves either the complete new content or the untouched old file
 * under its name, with no temporary beside it. The same promise is tried for the ways of writing:
 * from bytes, by copying, through a callback that gets a temporary name, and in pieces that end
 * with Commit. The fixture gives each test a fresh folder, where counting the entries reveals
 * leftovers. Further tests cover names that are no regular files, a full disk, and the clearing of
 * temporaries left by earlier runs.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "shell/OutputTarget.h"
#include "platform/maker_mark.h"
#include "shell/SafeFileWrite.h"
#include "tests/shell/app_shell_test_support.h"
#include "tests/shell/small_disk.h"

namespace {

namespace fs = std::filesystem;

class SafeFileWriteTest : public ::testing::Test {
 protected:
  // Must stay above target, whose initializer reads tmp: members are built in the order they are
  // declared.
  app_test::TempFolder tmp;
  fs::path target = tmp.path() / "file.txt";

  // Counts hidden names too, which matters because the temporaries begin with a dot.
  std::size_t entries() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()));
  }
};

// The umask can be read only by setting it, so it is changed for a moment and put back. It belongs
// to the whole process: a file made by another thread in between would get the wrong mode.
unsigned plainCreateMode() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  // With a umask of 022 this gives 0666 & ~022 = 0644.
  return 0666u & ~unsigned(mask);
}

TEST_F(SafeFileWriteTest, EachWriterGivesTheModeItIsAskedFor) {
  const fs::path source = tmp.path() / "source.bin";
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
         ReplaceFileVia(target, m, [](const fs::path& temp) {
           EXPECT_EQ(temp.extension(), ".txt");  // writers that go by the extension
           std::ofstream(temp) << "copied";
           return true;
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The old file gets the opposite mode first, so a writer that merely kept the old permissions
    // would fail.
    WriteFileReplacing(target, "old", c.mode == FileMode::Private ? FileMode::Plain
                                                                  : FileMode::Private);
    c.write(c.mode);
    EXPECT_EQ(ReadWholeFile(target), "copied");
    EXPECT_EQ(unsigned(fs::status(target).permissions()), c.expected);
    // The two are source.bin and the target.
    EXPECT_EQ(entries(), 2u);  // no temporary file left
  }
}

// Standard output led to a file of the test while it lives.
class StdoutToFile {
 public:
  // The descriptor itself is redirected, so writers that bypass stdio or open /dev/stdout are
  // caught as well. Flushing first sends text already buffered to the old output instead of into
  // the file.
  explicit StdoutToFile(const fs::path& file) {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  ~StdoutToFile() {
    // Pushes what is still buffered into the file before the old output returns; later it would
    // land on the console.
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

// What is at an output's name decides how it is written: a link's target is replaced, a
// device or a pipe written through and left what it was, anything else refused untouched.
TEST_F(SafeFileWriteTest, SpecialOutputsAreFollowedWrittenThroughOrRefused) {
  const fs::path elsewhere = tmp.path() / "elsewhere.txt";
  const fs::path captured = tmp.path() / "captured.txt";
  struct Case {
    const char* name;
    std::function<fs::path()> make;           // makes what is at the name; gives the name
    std::function<void(const fs::path&)> check;  // after a write of "new"
    bool refused = false;
  };
  // The name must still be a link, and the new text must have arrived in the file it points to.
  const auto isLink = [&](const fs::path& name) {
    EXPECT_TRUE(fs::is_symlink(name));
    EXPECT_EQ(ReadWholeFile(elsewhere), "new");
  };
  const Case cases[] = {
      {"a link to a file", [&] {
         WriteFileReplacing(elsewhere, "old");
         fs::create_symlink(elsewhere, target);
         return target;
       }, isLink},
      {"a dangling link", [&] {
         // A relative link counts from the link's own folder, not from the working directory, so
         // the write has to create elsewhere.txt inside tmp.
         fs::create_symlink("elsewhere.txt", target);
         return target;
       }, isLink},
      {"a link into a folder that takes no file", [&] {
         // The proc file system lets nobody create files, not even root, so this fails whoever
         // runs the test.
         fs::create_symlink("/proc/velmora-elsewhere.txt", target);
         return target;
       }, [&](const fs::path& name) { EXPECT_TRUE(fs::is_symlink(name)); }, true},
      {"a pipe", [&] {
         EXPECT_EQ(0, ::mkfifo(target.c_str(), 0600));
         return target;
       }, [&](const fs::path& name) { EXPECT_TRUE(fs::is_fifo(name)); }},
      {"standard output", [&] { return fs::path("-"); },
       [&](const fs::path&) { EXPECT_EQ(ReadWholeFile(captured), "new"); }},
      {"standard output by its device name", [&] { return fs::path("/dev/stdout"); },
       [&](const fs::path&) { EXPECT_EQ(ReadWholeFile(captured), "new"); }},
      {"a folder", [&] {
         fs::create_directory(target);
         return target;
       }, [&](const fs::path& name) { EXPECT_TRUE(fs::is_directory(name)); }, true},
      {"a socket", [&] {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // sun_path is a short fixed array; snprintf keeps a long folder name from running past
         // its end.
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", target.c_str());
         // Binding is what creates the node in the folder, and the node stays after the descriptor
         // is closed.
         EXPECT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
         ::close(fd);
         return target;
       }, [&](const fs::path& name) { EXPECT_TRUE(fs::is_socket(name)); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share these names. remove takes away a link and not its target, also deletes an
    // empty folder, and does not mind a missing name.
    for (const fs::path& p : {target, elsewhere, captured}) fs::remove(p);
    const fs::path name = c.make();
    std::string reader;
    std::thread drain;
    // Opening a pipe for writing waits for a reader, so one has to be running before the write; it
    // ends when the writer closes. The comparison with target keeps the standard output cases out,
    // since /dev/stdout can itself be a pipe when the test's output is piped.
    if (name == target && fs::is_fifo(name)) drain = std::thread([&] { reader = ReadWholeFile(name); });
    {
      // The inner block ends before the checks, so standard output is flushed and restored by the
      // time captured.txt is read.
      StdoutToFile out(captured);
      if (c.refused) {
        try {
          WriteFileReplacing(name, "new", FileMode::Plain);
          ADD_FAILURE() << "written";
        } catch (const std::runtime_error& e) {
          // The message must give the name the caller used, even when the trouble lies at the far
          // end of a link.
          EXPECT_NE(std::string(e.what()).find(name.string()), std::string::npos) << e.what();
        }
      } else {
        WriteFileReplacing(name, "new", FileMode::Plain);
      }
    }
    if (drain.joinable()) {
      drain.join();
      EXPECT_EQ(reader, "new");
    }
    c.check(name);
    // Nothing but what the case made, the link's target and the captured output.
    for (const auto& entry : fs::directory_iterator(tmp.path()))
      EXPECT_TRUE(entry.path() == target || entry.path() == elsewhere || entry.path() == captured)
          << entry.path();
  }
}

// A device node cannot be made in a test, nor safely replaced: one is faked by the stat the
// writer asks. It is written through, never renamed over.
TEST_F(SafeFileWriteTest, ADeviceIsWrittenThroughNotRenamedOver) {
  WriteFileReplacing(target, "");
  // Renaming a temporary over the target would put another inode under its name; writing through
  // keeps the old one.
  const auto inode = [](const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_ino;
  };
  const auto before = inode(target);
  // Only the target is reported as a character device; every other path gets its real answer. The
  // function refers to the local target, so it has to be taken out again before the test ends.
  SetOutputStatForTesting([&](const char* path, struct stat* st) {
    const int rc = ::stat(path, st);
    if (rc == 0 && fs::path(path) == target) st->st_mode = S_IFCHR | 0666;
    return rc;
  });
  WriteFileReplacing(target, "first", FileMode::Plain);
  // The callback still gets a temporary name, not the device. An ofstream empties what it opens,
  // so writing to the target directly would have lost "first".
  ReplaceFileVia(target, FileMode::Plain, [](const fs::path& temp) {
    std::ofstream(temp) << " second";
    return true;
  });
  SetOutputStatForTesting(nullptr);
  EXPECT_EQ(inode(target), before);
  // A device takes what is written in turn; the file standing in for it keeps it all.
  EXPECT_EQ(ReadWholeFile(target), "first second");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(SafeFileWriteTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  WriteFileReplacing(target, "old");
  const struct {
    const char* name;
    // Returning true claims success, but the claim is not enough: the third writer passes on the
    // true from fs::remove although no file is left.
    std::function<bool(const fs::path&)> write;
  } writers[] = {
      {"writer says no", [](const fs::path&) { return false; }},
      {"writer throws", [](const fs::path&) -> bool { throw std::runtime_error("disk full"); }},
      {"writer removes the file", [](const fs::path& temp) { return fs::remove(temp); }},
      {"writer leaves a link", [](const fs::path& temp) {
         // Renamed into place, this would turn the target into a link to a foreign file, so a link
         // at the temporary name counts as a failure.
         fs::remove(temp);
         fs::create_symlink("/etc/passwd", temp);
         return true;
       }},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    EXPECT_ANY_THROW(ReplaceFileVia(target, FileMode::Plain, w.write));
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(entries(), 1u);
  }
}

TEST_F(SafeFileWriteTest, ATargetThatCannotBeWrittenIsAnErrorNamingIt) {
  const fs::path missing = tmp.path() / "no folder" / "file.txt";
  // The second path ends in a separator and has no file name: it stands for the folder itself.
  for (const fs::path& bad : {missing, tmp.path() / ""}) {
    try {
      WriteFileReplacing(bad, "x", FileMode::Plain);
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(CopyFileReplacing(tmp.path() / "absent", target, FileMode::Plain),
               std::runtime_error);
  // A missing source must not leave an empty target behind.
  EXPECT_FALSE(fs::exists(target));
}

TEST(SafeFileWriteFullDisk, AWriteThatRunsOutOfSpaceKeepsTheOldFileAndSaysWhy) {
  app_test::SmallDisk disk;
  SKIP_WITHOUT_SMALL_DISK(disk);
  // The source lies outside the small disk, so it takes none of the space being measured.
  app_test::TempFolder elsewhere;
  // 1 << 20 is 1048576 bytes, four times the 262144 that FillLeaving is asked to leave.
  const std::string big(1 << 20, 'n');  // more than is left below
  const fs::path source = elsewhere.path() / "big.bin";
  WriteFileReplacing(source, big);
  const fs::path target = disk.root() / "pano.bin";
  const struct {
    const char* name;
    std::function<void()> write;
  } writers[] = {
      {"bytes", [&] { WriteFileReplacing(target, big, FileMode::Plain); }},
      {"copy", [&] { CopyFileReplacing(source, target, FileMode::Plain); }},
      {"own writes", [&] {
         ReplacingFile file(target, FileMode::Plain);
         // Four pieces make 4 MiB. The error may come from a Write or only from Commit, and either
         // is inside the try below.
         for (int i = 0; i < 4; ++i) file.Write(big.data(), big.size());
         file.Commit();
       }},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    // The old file is put in place before the space is used up, and afresh for each writer.
    WriteFileReplacing(target, "the user's panorama", FileMode::Plain);
    disk.FillLeaving(256 * 1024);
    try {
      w.write();
      ADD_FAILURE() << "a cut file was taken for a whole one";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(ReadWholeFile(target), "the user's panorama");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(disk.root()))
      names.push_back(entry.path().filename().string());
    // A folder is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "pano.bin"})) << "no temporary left";
  }
}

// The pattern is a dot, a stem that is not empty, a dot, exactly six letters or digits, and
// optionally an extension. The stem may contain dots: ".a.b.Zz09yY.tif" has the stem "a.b".
// ".a1B2c3.jpg" fails because a1B2c3 is then the stem and "jpg" is no six-character tag.
TEST(ReplacementTemporaries, OnlyNamesOfTheOwnPatternCount) {
  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      {".pano.a1B2c3.jpg", true},   {".pano.a1B2c3", true},      {".a.b.Zz09yY.tif", true},
      {"..hidden.abcdef", true},    {"pano.a1B2c3.jpg", false},  {".pano.a1B2c.jpg", false},
      {".pano.a1B2c!.jpg", false},  {".a1B2c3.jpg", false},      {".pano.a1B2c3.", false},
      {".pano.a1B2c3x.jpg", false}, {".pano-a1B2c3.jpg", false}, {".bashrc", false},
      {".", false},                 {"..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsReplacementTemporaryName(c.name), c.ours) << c.name;
}

TEST_F(SafeFileWriteTest, TheNextWriteRemovesOldLeftoversOfItsOwnPatternOnly) {
  const fs::path other = tmp.path() / "other.txt";
  WriteFileReplacing(other, "linked");
  const auto age = [](const fs::path& p, int seconds) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
  };
  // Marks of this host: of a process that has ended, and of this one, which lives.
  const pid_t ended = fork();
  // _exit leaves the child at once, without running exit handlers or flushing output buffers
  // copied from the parent.
  if (ended == 0) _exit(0);
  // Until it is waited for, an ended child keeps its process id and would still look alive.
  waitpid(ended, nullptr, 0);
  const std::string live = platform::makerMark();
  // Keeps the live mark up to its first dot and puts the ended process's id in second place:
  // "box.70.9" becomes "box.<ended>.12345".
  const std::string gone = live.substr(0, live.find('.')) + "." + std::to_string(ended) + ".12345";
  const struct {
    std::string name;
    // Where age decides, 5 seconds is kept and 120 is removed, which leaves a slow test run plenty
    // of room on both sides.
    int ageSeconds;
    const char* kind;  // "file", "link", "hardlink", "folder"
    bool removed;
  } cases[] = {
      {".file." + gone + ".k1l2m3.txt", 0, "file", true},       // its maker has ended
      {".file." + live + ".n1b2v3.txt", 3600, "file", false},   // its maker waits, however long
      {".file.otherhost.1.2.c1x2z3.txt", 120, "file", true},    // another host's: by its age
      {".file.otherhost.1.2.c4x5z6.txt", 5, "file", false},
      {".file.a1B2c3.txt", 120, "file", true},
      {".photo.zzzzzz.jpg", 3600, "file", true},
      {".file.q1w2e3.txt", 5, "file", false},       // may be a replacement still writing
      {".file.r1t2y3.txt", 120, "link", false},     // not ours to judge
      {".file.u1i2o3.txt", 120, "hardlink", false}, // another name still points at it
      {".file.p1a2s3.txt", 120, "folder", false},
      {"notes.a1B2c3.txt", 120, "file", false},     // the user's own name
  };
  for (const auto& c : cases) {
    const fs::path p = tmp.path() / c.name;
    const std::string kind = c.kind;
    if (kind == "file") {
      std::ofstream(p) << "cut";
    } else if (kind == "link") {
      fs::create_symlink(other, p);
    } else if (kind == "hardlink") {
      fs::create_hard_link(other, p);
    } else {
      fs::create_directory(p);
    }
    // Setting the time follows a link and would age other.txt instead, so links keep their fresh
    // time. The hard link shares its inode with other.txt, so both grow old together.
    if (kind != "link") age(p, c.ageSeconds);
  }
  // The clearing happens as part of an ordinary write, and it reaches the leftovers of other
  // targets in the folder too, such as the one of photo.
  WriteFileReplacing(target, "new");
  // symlink_status looks at the entry itself, so a link counts as present whatever it points to.
  for (const auto& c : cases)
    EXPECT_EQ(!fs::exists(fs::symlink_status(tmp.path() / c.name)), c.removed) << c.name;
  // Neither the link nor the hard link may have cost the file behind them its content.
  EXPECT_EQ(ReadWholeFile(other), "linked");
  EXPECT_EQ(ReadWholeFile(target), "new");
}

}  // namespace
