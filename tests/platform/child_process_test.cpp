/*
 * Starts real system programs through ChildProcess::start and runProgram and checks what comes
 * back: output in the descriptor passed in, error text, exit status, and exceptions for programs
 * that cannot be started. Tests that need files use a folder of their own, removed afterwards. A
 * descriptor of -1 is passed where no test looks at the output.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;
using platform::ChildProcess;
using platform::runProgram;

namespace {

class ChildProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests running at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() /
           ("velmora-child-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

TEST_F(ChildProcessTest, StandardOutputGoesToTheFileAndArgumentsStayWhole) {
  fs::path out = dir_ / "out.txt";
  int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  // Blanks, quotes, a leading dash and shell syntax reach the program as they are.
  auto r = runProgram({"/usr/bin/printf", "[%s]\\n", "a b", "it's \"q\"", "-x", "$(id);|"}, fd);
  ::close(fd);
  EXPECT_EQ(0, r.exitStatus);
  EXPECT_EQ("[a b]\n[it's \"q\"]\n[-x]\n[$(id);|]\n", slurp(out));
}

TEST_F(ChildProcessTest, ExitStatusAndStandardErrorAreKept) {
  auto r = runProgram({"/bin/ls", (dir_ / "no-such-file").string()}, -1);
  EXPECT_NE(0, r.exitStatus);
  EXPECT_NE(std::string::npos, r.errorOutput.find("no-such-file")) << r.errorOutput;
  EXPECT_EQ(1, runProgram({"/bin/false"}, -1).exitStatus);
  EXPECT_EQ(0, runProgram({"/bin/true"}, -1).exitStatus);
}

TEST_F(ChildProcessTest, MissingOrRelativeProgramsAreRefused) {
  // A missing program is an error of the system, while a relative name or an empty list is an
  // invalid argument: "true" is not looked up in the PATH.
  EXPECT_THROW(ChildProcess::start({(dir_ / "missing").string()}, -1), std::system_error);
  EXPECT_THROW(ChildProcess::start({"true"}, -1), std::invalid_argument);
  EXPECT_THROW(ChildProcess::start({}, -1), std::invalid_argument);
}

TEST_F(ChildProcessTest, PollingDoesNotBlockAndKillEndsTheChild) {
  ChildProcess c = ChildProcess::start({"/bin/sleep", "0.3"}, -1);
  // The child sleeps for 0.3 seconds, so this first poll has to return false at once. The loop
  // then gives up after ten seconds, so a child never reported as ended fails the test instead of
  // hanging it.
  EXPECT_FALSE(c.tryWait());
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!c.tryWait() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(c.running());
  EXPECT_EQ(0, c.exitStatus());

  ChildProcess longer = ChildProcess::start({"/bin/sleep", "30"}, -1);
  longer.kill();
  EXPECT_FALSE(longer.running());
  // kill leaves the child already ended, and as a signal ended it there is no exit status to
  // report, hence -1.
  EXPECT_EQ(-1, longer.exitStatus());
}

}  // namespace
