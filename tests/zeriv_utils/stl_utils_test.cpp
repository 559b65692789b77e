/*
 * Checks the two map lookups, for both the value found and the trace a missing key leaves. The
 * fixture redirects the diagnostic stream and the toolkit log into members, so each test can tell
 * which of the two received a line. A miss in map_get goes to the stream, a miss in const_map_get
 * to the toolkit log, and both throw std::out_of_range.
 */
#include "zeriv_utils/stl_utils.h"

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Table = std::map<std::string, double>;

class MapGet : public ::testing::Test {
 protected:
  MapGet() : oldStream_(zeriv_utils::setDiagnosticStream(&diag_)) {
    // The sink captures this, so the destructor has to put the old one back before toolkit_ is
    // gone.
    oldSink_ = zeriv_utils::setToolkitLogSink(
        [this](zeriv_utils::LogLevel level, const std::string& line) { toolkit_.push_back({level, line}); });
  }
  ~MapGet() override {
    zeriv_utils::setDiagnosticStream(oldStream_);
    zeriv_utils::setToolkitLogSink(oldSink_);
  }

  struct Logged { zeriv_utils::LogLevel level; std::string line; };
  Table table_{{"v", 51.0}, {"y", 12.5}};
  std::ostringstream diag_;
  std::vector<Logged> toolkit_;

 private:
  std::ostream* oldStream_;
  zeriv_utils::ToolkitLogSink oldSink_;
};

TEST_F(MapGet, FindsWithoutLogging) {
  // map_get returns a reference into the map, so the assignment changes table_ itself.
  zeriv_utils::map_get(table_, "y") = 30.0;
  EXPECT_EQ(30.0, table_["y"]);
  const Table& ro = table_;
  EXPECT_EQ(51.0, zeriv_utils::const_map_get(ro, "v"));
  EXPECT_EQ(std::string("v"), zeriv_utils::const_map_get(std::map<int, std::string>{{1, "v"}}, 1));
  EXPECT_EQ("", diag_.str());
  EXPECT_TRUE(toolkit_.empty());
}

TEST_F(MapGet, MissingNameWarnsOnDiagnosticStreamAndThrows) {
  try {
    zeriv_utils::map_get(table_, "Ra");
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ("No such element in vector", e.what());
  }
  const std::string line = diag_.str();
  EXPECT_EQ(0u, line.find("WARN:  (zeriv_utils/stl_utils.h:")) << line;
  EXPECT_NE(std::string::npos, line.find(") map_get(): could not find Ra\n")) << line;
  // The first newline is also the last character.
  EXPECT_EQ(line.size(), line.find('\n') + 1);  // one line
  // A failed lookup must not insert the key, as operator[] would.
  EXPECT_EQ(0u, table_.count("Ra"));
  EXPECT_TRUE(toolkit_.empty());
}

TEST_F(MapGet, ConstMissingNameGoesToTheToolkitLog) {
  const Table& ro = table_;
  EXPECT_THROW(zeriv_utils::const_map_get(ro, "TrX"), std::out_of_range);
  ASSERT_EQ(1u, toolkit_.size());
  EXPECT_EQ(zeriv_utils::LogLevel::Warn, toolkit_[0].level);
  EXPECT_EQ(0u, toolkit_[0].line.find("WARN:  (zeriv_utils/stl_utils.h:"));
  const std::string tail = ") const_map_get(): could not find TrX";
  ASSERT_GE(toolkit_[0].line.size(), tail.size());
  // Comparing the very end of the line proves that nothing, not even a newline, follows the key.
  EXPECT_EQ(tail, toolkit_[0].line.substr(toolkit_[0].line.size() - tail.size()));  // no newline
  EXPECT_EQ("", diag_.str());
  EXPECT_EQ(2u, table_.size());
}

}  // namespace
