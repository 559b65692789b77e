// A run killed in the middle of a stitch: a signal it can catch makes it remove its private
// folder (raw copies of the photos, layers) before it ends; after a kill it cannot catch, the
// next start removes the folder.
#include "pipeline_test_support.h"

#include "shell/RunCleanup.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/VelmoraJob.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

// The run folders under home: in its temp/ or in $TMPDIR, whichever part of the program made
// the folder first.
std::vector<fs::path> runFolders(const fs::path& home) {
  std::vector<fs::path> out;
  for (const fs::path& base : {home / "temp", home / "tmp"}) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(base, ec); !ec && it != fs::directory_iterator(); ++it)
      if (it->path().filename().string().rfind("velmora-", 0) == 0) out.push_back(it->path());
  }
  return out;
}

// This test program again, in a process of its own with its data folder in home, running
// only the given disabled test.
pid_t startChild(const fs::path& home, const char* test, int readyFd) {
  const pid_t child = fork();
  if (child == 0) {
    setenv("VELMORA_HOME", home.c_str(), 1);
    setenv("TMPDIR", (home / "tmp").c_str(), 1);
    setenv("INTERRUPT_READY_FD", std::to_string(readyFd).c_str(), 1);
    const std::string filter = std::string("--gtest_filter=PipelineInterruptChild.") + test;
    execl("/proc/self/exe", "test_stitch", filter.c_str(), "--gtest_also_run_disabled_tests",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// Stops the stitch for good once the photos are being remapped, after saying so on the pipe.
class StopInRemapping : public virProgress {
 public:
  explicit StopInRemapping(int fd) : fd_(fd) {}
  bool Update(int percent, int) override {
    if (percent < 46) return true;
    (void)!write(fd_, "r", 1);
    for (;;) pause();
  }

 private:
  int fd_;
};

// A program start, then a preview stitch of two photos, stopped in the remapping.
TEST(PipelineInterruptChild, DISABLED_Stitch) {
  const char* fd = std::getenv("INTERRUPT_READY_FD");
  if (!fd) GTEST_SKIP();
  StartRunCleanup();
  initToolkit();
  auto project = loadPhotos({VELMORA_TEST_DATA "/photos/grid6/view00.png",
                             VELMORA_TEST_DATA "/photos/grid6/view01.png"},
                            43.6);
  PreViewPano job(project);
  StopInRemapping progress(std::atoi(fd));
  VelmoraJob(&job).Run(&progress, nullptr);
  FAIL() << "the stitch ended before the remapping: " << job.GetFailureReason();
}

// A program start and nothing else; the exit status is how many folders it removed.
TEST(PipelineInterruptChild, DISABLED_Start) {
  if (!std::getenv("INTERRUPT_READY_FD")) GTEST_SKIP();
  _exit(StartRunCleanup());
}

TEST(PipelineInterrupt, AKilledStitchLeavesNoFolderBehind) {
  struct Case {
    int signal;
    bool folderLeft;  // until the next start
  } cases[] = {{SIGTERM, false}, {SIGKILL, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    std::string templ = (fs::temp_directory_path() / "interrupt-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(templ.data()));
    const fs::path home = templ;
    fs::create_directories(home / "tmp");

    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = startChild(home, "DISABLED_Stitch", ready[1]);
    close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char byte = 0;
    const bool inRemapping = poll(&wait, 1, 300 * 1000) == 1 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    // The run's folder holds its copies of the photos by now.
    const auto folders = runFolders(home);
    const long entries = folders.size() == 1u
        ? std::distance(fs::directory_iterator(folders[0]), fs::directory_iterator()) : 0;
    kill(child, inRemapping ? c.signal : SIGKILL);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(inRemapping) << "the child never reached the remapping; status " << status;
    ASSERT_EQ(1u, folders.size());
    EXPECT_GT(entries, 1);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(c.signal, WTERMSIG(status));
    EXPECT_EQ(c.folderLeft, runFolders(home).size() == 1u);

    const pid_t start = startChild(home, "DISABLED_Start", -1);
    ASSERT_EQ(start, waitpid(start, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(c.folderLeft ? 1 : 0, WEXITSTATUS(status));
    EXPECT_TRUE(runFolders(home).empty());
    std::error_code ec;
    fs::remove_all(home, ec);
  }
}

}  // namespace
