/*
 * Checks that running an external program hands over arguments and output unchanged, refuses what
 * cannot start and leaves no process behind after a stop. Each test gets an empty folder of its
 * own from the fixture, runs a small system program or a /bin/sh script, and judges by the return
 * value, the error text and the files left in that folder. The stop test calls runProcess on a
 * second thread, because the call blocks until the program has ended, and finds the processes
 * again by the pids its scripts write.
 */
#include "platform/process.h"
#include "tests/platform/process_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("process-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The name can come back in a later run, since the seed is the same whenever tests are not
    // shuffled, so leftovers go first.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(ProcessTest, ArgumentsReachTheProgramUnchangedAndOutputGoesToTheFile) {
  // Shell syntax in an argument stays text: no shell ever sees it.
  const std::string tricky = "a b; touch " + (dir / "pwned").string() + " $(id) `id` \"q\"";
  platform::ProcessOptions options;
  options.stdoutFile = dir / "out.txt";
  std::string error;
  // printf repeats its format for the remaining arguments, so the bars in the output show where
  // each argument ended.
  EXPECT_EQ(0, platform::runProcess({"/usr/bin/printf", "%s|", tricky, "x"}, options, &error))
      << error;
  EXPECT_EQ(tricky + "|x|", readFile(dir / "out.txt"));
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(ProcessTest, ExitCodeAndStandardErrorAreReported) {
  platform::ProcessOptions options;
  options.stderrFile = dir / "err.txt";
  EXPECT_EQ(3, platform::runProcess({"/bin/sh", "-c", "echo oops >&2; exit 3"}, options));
  EXPECT_EQ("oops\n", readFile(dir / "err.txt"));
}

TEST_F(ProcessTest, ProgramsThatCannotStartAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
  } cases[] = {
      {"empty", {}},
      {"relative path", {"printf", "x"}},
      {"missing program", {(dir / "no-such-program").string()}},
      {"not executable", {(dir).string() + "/plain.txt"}},
  };
  // A file written this way has no execute permission. It must exist before the loop, or its case
  // would only repeat the missing program.
  std::ofstream(dir / "plain.txt") << "text";
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(-1, platform::runProcess(c.argv, {}, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_FALSE(platform::startProcess(c.argv)) << c.name;
  }
}

TEST_F(ProcessTest, OutputIsNeverWrittenThroughALink) {
  const fs::path target = dir / "target.txt";
  std::ofstream(target) << "keep";
  fs::create_symlink(target, dir / "link.txt");
  platform::ProcessOptions options;
  options.stdoutFile = dir / "link.txt";
  EXPECT_NE(0, platform::runProcess({"/usr/bin/printf", "overwritten"}, options));
  EXPECT_EQ("keep", readFile(target));
}

TEST_F(ProcessTest, StartedProgramRunsWithoutBeingWaitedFor) {
  const fs::path marker = dir / "marker";
  ASSERT_TRUE(platform::startProcess({"/usr/bin/touch", marker.string()}));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The program may still be starting when startProcess returns, so the test polls for up to ten
  // seconds.
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(marker));
}



// Reads the pids written so far. A file not yet made gives an empty list, so a caller can poll
// with it.
std::vector<pid_t> readPids(const fs::path& file) {
  std::ifstream in(file);
  std::vector<pid_t> pids;
  for (pid_t pid; in >> pid;) pids.push_back(pid);
  return pids;
}

TEST_F(ProcessTest, AStoppedChildAndWhatItStartedEndEvenWhenTheyIgnoreTheRequest) {
  struct Case {
    const char* name;
    const char* script;  // writes the pids to wait for into $1, one a line
    bool needsKill;      // ignores SIGTERM
    std::size_t pids = 1;
  } cases[] = {
      {"ends when asked", "echo $$ > \"$1\"; exec sleep 100", false},
      {"ignores the request", "trap '' TERM; echo $$ > \"$1\"; while :; do sleep 0.05; done", true},
      {"leaves a helper running", "sleep 100 & echo $! > \"$1\"; echo $$ >> \"$1\"; wait", false,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pids = dir / "pids";
    // Pids left by the previous case would end the wait below before the new script has started
    // anything.
    fs::remove(pids);
    std::atomic<bool> stop{false};
    platform::ProcessOptions options;
    options.stop = &stop;
    options.grace = std::chrono::milliseconds(300);
    std::string error;
    int code = 0;
    std::atomic<bool> done{false};
    std::thread run([&] {
      // The word after the script becomes $0, so the pid file arrives as $1.
      code = platform::runProcess({"/bin/sh", "-c", c.script, "sh", pids.string()}, options,
                                  &error);
      done = true;
    });
    for (int i = 0; i < 500 && readPids(pids).size() < c.pids; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<pid_t> started = readPids(pids);
    EXPECT_FALSE(started.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done);
    const auto asked = std::chrono::steady_clock::now();
    stop = true;
    // After the join, code and error can be read without a lock; done is read while the thread
    // still runs, hence atomic.
    run.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_EQ(-1, code);
    EXPECT_EQ("the program was stopped", error);
    if (c.needsKill) {
      EXPECT_GE(seconds, 0.3);  // the grace first
    }
    // Far below the 100 seconds the sleeping scripts would take by themselves, so waiting them out
    // cannot pass.
    EXPECT_LT(seconds, 3.0);
    for (pid_t pid : started)
      EXPECT_TRUE(process_test::endsWithin(pid, std::chrono::seconds(2))) << pid;
  }
}

TEST_F(ProcessTest, AStoppableRunThatIsNotStoppedReportsItsExitCode) {
  std::atomic<bool> stop{false};
  platform::ProcessOptions options;
  options.stop = &stop;
  options.stdoutFile = dir / "out.txt";
  EXPECT_EQ(3, platform::runProcess({"/bin/sh", "-c", "echo done; exit 3"}, options));
  EXPECT_EQ("done\n", readFile(dir / "out.txt"));
}

}  // namespace
