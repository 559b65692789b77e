#include "platform/process.h"

#include <gtest/gtest.h>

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
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(marker));
}

}  // namespace
