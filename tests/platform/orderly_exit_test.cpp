#include "platform/orderly_exit.h"
#include "tests/platform/process_state.h"
#include "platform/process.h"
#include "platform/run_temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A private folder for one test, removed with everything in it.
struct Base {
  Base() {
    std::string templ = (fs::temp_directory_path() / "orderly-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    path = mkdtemp(buf.data());
  }
  ~Base() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

std::vector<fs::path> runFolders(const fs::path& base) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(base))
    if (e.path().filename().string().rfind("velmora-", 0) == 0) out.push_back(e.path());
  return out;
}

// A run of this test program in a process of its own, started afresh so that it makes its own
// folder under base: it writes a raw copy into it, says so on the pipe, and waits to be killed.
pid_t startRun(const fs::path& base, const fs::path& helperPidFile = {}) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    setenv("ORDERLY_EXIT_BASE", base.c_str(), 1);
    setenv("ORDERLY_EXIT_READY_FD", std::to_string(ready[1]).c_str(), 1);
    if (!helperPidFile.empty()) setenv("ORDERLY_EXIT_HELPER", helperPidFile.c_str(), 1);
    execl("/proc/self/exe", "test_platform", "--gtest_filter=OrderlyExitChild.DISABLED_Run",
          "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  char byte = 0;
  const bool started = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (!started) {
    waitpid(child, nullptr, 0);
    return -1;
  }
  return child;
}

TEST(OrderlyExitChild, DISABLED_Run) {
  const char* base = std::getenv("ORDERLY_EXIT_BASE");
  const char* fd = std::getenv("ORDERLY_EXIT_READY_FD");
  if (!base || !fd) GTEST_SKIP();
  platform::installOrderlyExit();
  platform::setRunTempBase(base);
  std::ofstream(platform::runTempDir() / "photo0.raw") << std::string(4096, 'x');
  // A helper program that will not end when asked, as a hung converter.
  if (const char* helper = std::getenv("ORDERLY_EXIT_HELPER")) {
    std::thread([helper] {
      static std::atomic<bool> never{false};
      platform::ProcessOptions options;
      options.stop = &never;
      const std::string script = std::string("trap '' TERM; echo $$ > '") + helper +
                                 "'; while :; do sleep 0.05; done";
      platform::runProcess({"/bin/sh", "-c", script}, options);
    }).detach();
    std::error_code ec;
    for (int i = 0; i < 500 && !(fs::file_size(helper, ec) > 0 && !ec); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The helper's thread notes it right after the start; give it the time on a busy machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const int ready = std::atoi(fd);
  (void)!write(ready, "r", 1);
  for (;;) pause();
}

// A run ended by a signal removes its folder and ends by that signal; one killed outright
// leaves it, and the next start sweeps it away, even while the run is not yet reaped (an init
// that does not reap leaves it so for good).
TEST(OrderlyExit, KilledRunsLeaveNoFolderBehind) {
  struct Case {
    int signal;
    bool folderLeft;
  } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGKILL, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    Base base;
    const pid_t child = startRun(base.path);
    ASSERT_GT(child, 0);
    ASSERT_EQ(1u, runFolders(base.path).size());
    kill(child, c.signal);
    ASSERT_TRUE(process_test::endsWithin(child, std::chrono::seconds(30)));
    EXPECT_EQ(c.folderLeft, runFolders(base.path).size() == 1u);
    platform::sweepDeadRunTempDirs(base.path);
    EXPECT_TRUE(runFolders(base.path).empty());
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(c.signal, WTERMSIG(status));
  }
}


// A helper the run started (a converter that hangs) ends with the run.
TEST(OrderlyExit, HelpersOfARunEndedBySignalEndToo) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    Base base;
    const fs::path pidFile = base.path / "helper.pid";
    const pid_t child = startRun(base.path, pidFile);
    ASSERT_GT(child, 0);
    std::ifstream in(pidFile);
    pid_t helper = 0;
    ASSERT_TRUE(in >> helper);
    EXPECT_TRUE(process_test::running(helper));
    kill(child, sig);
    ASSERT_EQ(child, waitpid(child, nullptr, 0));
    EXPECT_TRUE(process_test::endsWithin(helper, std::chrono::seconds(5)));
    if (process_test::running(helper)) kill(helper, SIGKILL);
  }
}

// The sweep takes only folders of ours whose owner is gone, and never follows a link.
TEST(SweepDeadRunTempDirs, RemovesOnlyDeadRunsOfOurs) {
  Base base, elsewhere;
  auto folder = [&](const std::string& name, const std::string& owner) {
    fs::create_directory(base.path / name);
    std::ofstream(base.path / name / "photo.raw") << "x";
    if (!owner.empty()) std::ofstream(base.path / name / ".owner") << owner;
  };
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  folder("velmora-dead00", std::to_string(dead) + " 1\n");
  folder("velmora-alive0", std::to_string(getppid()) + " 0\n");
  folder("velmora-mine00", std::to_string(getpid()) + " 0\n");
  folder("velmora-noown0", "");
  folder("velmora-junk00", "not a number");
  folder("other-dead000", std::to_string(dead) + " 1\n");
  // A link named like a run, to a dead run's folder elsewhere.
  fs::create_directory(elsewhere.path / "velmora-target");
  std::ofstream(elsewhere.path / "velmora-target" / ".owner") << dead << " 1\n";
  fs::create_directory_symlink(elsewhere.path / "velmora-target", base.path / "velmora-link00");

  EXPECT_EQ(1, platform::sweepDeadRunTempDirs(base.path));
  struct Case {
    const char* name;
    bool kept;
  } cases[] = {{"velmora-dead00", false}, {"velmora-alive0", true}, {"velmora-mine00", true},
               {"velmora-noown0", true},  {"velmora-junk00", true}, {"other-dead000", true},
               {"velmora-link00", true}};
  for (const Case& c : cases)
    EXPECT_EQ(c.kept, fs::exists(fs::symlink_status(base.path / c.name))) << c.name;
  EXPECT_TRUE(fs::exists(elsewhere.path / "velmora-target" / ".owner"));
}

}  // namespace
