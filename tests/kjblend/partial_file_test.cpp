// Where the file system has no unnamed files, the output is written under a name that carries
// its maker's mark; a run killed meanwhile leaves that file, and the next blend into the
// folder removes it once its maker has ended, never a live run's file or anything else.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "kjblend/PartialFile.h"
#include "platform/maker_mark.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

class NamedPartialFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "velmora-partial-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir = templ;
    kjblend::PartialFile::SetUnnamedFilesAllowed(false);
  }
  void TearDown() override {
    kjblend::PartialFile::SetUnnamedFilesAllowed(true);
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(NamedPartialFile, TheNextBlendRemovesWhatEndedRunsLeftAndNothingElse) {
  const std::string target = (dir / "pano.jpg").string();
  // Runs that end on the way, each in its own manner, while their file is written.
  enum class End { killed, terminated, exited };
  for (const End end : {End::killed, End::terminated, End::exited}) {
    const pid_t child = fork();
    if (child == 0) {
      kjblend::PartialFile file(target);
      std::ofstream(file.path()) << "half a panorama";
      if (end == End::killed) raise(SIGKILL);
      if (end == End::terminated) raise(SIGTERM);
      _exit(0);  // as a crash would: no destructor runs
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // Each run removed the file of the one before it as it began.
    ASSERT_EQ(1u, namesIn(dir).size());
  }

  // What stays: a live run's file, names of another kind or another host, and a link.
  kjblend::PartialFile live(target);
  const std::string liveName = fs::path(live.path()).filename().string();
  EXPECT_EQ(0u, liveName.rfind("pano.jpg.partial-" + platform::makerMark() + "-", 0)) << liveName;
  std::ofstream(live.path()) << "being written";
  const std::set<std::string> kept = {liveName, "pano.jpg.partial-Ab12Cd", "pano.jpg.partial-otherhost.1.1-Ab12Cd",
                                      "notes.txt"};
  for (const std::string& name : kept)
    if (name != liveName) std::ofstream(dir / name) << name;
  std::ofstream(dir / ".." / (dir.filename().string() + "-linked")) << "the user's";
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  // A link named as a partial file of an ended run.
  const std::string deadMark = platform::makerMark().substr(0, platform::makerMark().find('.')) + "." +
                               std::to_string(child) + "." + std::to_string(1);
  fs::create_symlink(dir.parent_path() / (dir.filename().string() + "-linked"),
                     dir / ("pano.jpg.partial-" + deadMark + "-Zz99Yy"));

  const kjblend::PartialFile next((dir / "pano2.jpg").string());
  std::set<std::string> expected = kept;
  expected.insert("pano.jpg.partial-" + deadMark + "-Zz99Yy");
  expected.insert(fs::path(next.path()).filename().string());
  EXPECT_EQ(expected, namesIn(dir));
  EXPECT_TRUE(fs::is_regular_file(dir.parent_path() / (dir.filename().string() + "-linked")));
  fs::remove(dir.parent_path() / (dir.filename().string() + "-linked"));
}

// A mark makes the temporary's name longer than the target's: for the longest name a folder
// takes, the temporary's is cut to fit, also when it is linked into place from an unnamed file.
TEST_F(NamedPartialFile, TheLongestTargetNameStillGetsItsFile) {
  const std::string name = std::string(251, 'n') + ".jpg";
  for (const bool unnamed : {false, true}) {
    SCOPED_TRACE(unnamed ? "unnamed, then linked" : "named");
    kjblend::PartialFile::SetUnnamedFilesAllowed(unnamed);
    kjblend::PartialFile file((dir / name).string());
    std::ofstream(file.path()) << "the panorama";
    ASSERT_NO_THROW(file.commit());
    EXPECT_EQ(std::set<std::string>{name}, namesIn(dir));
    fs::remove(dir / name);
  }
}

}  // namespace
