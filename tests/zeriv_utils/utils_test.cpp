/*
 * Checks the general helpers: reading numbers from text, rounding, rotating a point, counting
 * processors and filling number ranges. Most tests walk a table of inputs that mixes ordinary
 * values with the edges, such as empty text, overflow, NaN and the last unsigned value. The
 * lexical_cast tests also capture the diagnostic stream, since a failed cast reports there and
 * still returns a value.
 */
#include "zeriv_utils/utils.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/processors.h"

namespace {

// Captures the engine's diagnostic lines for one test.
class CaptureDiagnostics {
 public:
  // The constructor redirects the stream and the destructor puts the earlier one back, so a
  // capture must end before another test relies on the stream.
  CaptureDiagnostics() : old_(zeriv_utils::setDiagnosticStream(&out_)) {}
  ~CaptureDiagnostics() { zeriv_utils::setDiagnosticStream(old_); }
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
  std::ostream* old_;
};

TEST(StringToDouble, ReadsTheLeadingNumber) {
  struct Case { const char* text; double value; } ok[] = {
      {"3,5", 3.5},       {"1.5e3", 1500.0}, {"  \t42", 42.0},  {"12.5mm", 12.5},
      {"-0,25", -0.25},   {"+2", 2.0},       {"7\r", 7.0},      {"1,5e-1", 0.15},
  };
  // A comma or a point serves as the decimal sign, leading blanks are skipped and text after the
  // number is ignored: "12.5mm" gives 12.5.
  for (const auto& c : ok) {
    double v = -1;
    EXPECT_TRUE(zeriv_utils::stringToDouble(c.text, v)) << c.text;
    EXPECT_DOUBLE_EQ(c.value, v) << c.text;
  }
  for (const char* text : {"", "a1", ",", "+-3", "  ", "="}) {
    // 99 is a marker: a failed read must leave the output as it was.
    double v = 99;
    EXPECT_FALSE(zeriv_utils::stringToDouble(text, v)) << text;
    EXPECT_EQ(99, v) << text;
  }
}

TEST(StringToDouble, LeavesTheLocaleAlone) {
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  double v = 0;
  zeriv_utils::stringToDouble("1,5", v);
  EXPECT_EQ(before, std::setlocale(LC_NUMERIC, nullptr));
}

TEST(LexicalCast, ReadsNumbersAndReportsTrailingText) {
  struct Case { const char* text; int value; bool error; } cases[] = {
      {"42", 42, false},    {" -7 ", -7, false},  {"+3", 3, false},   {"2x", 2, true},
      {"", 0, true},        {"abc", 0, true},     {"=", 0, true},     {"1.5", 1, true},
      {"99999999999", 0, true},
  };
  // An error does not always mean 0: "2x" gives 2 and "1.5" gives 1, the part read before the cast
  // stopped, while a number too large for int gives 0.
  for (const auto& c : cases) {
    // A new capture for each case keeps one case's error line out of the next case's check.
    CaptureDiagnostics diag;
    EXPECT_EQ(c.value, zeriv_utils::lexical_cast<int>(c.text)) << c.text;
    const std::string line = diag.text();
    if (c.error) {
      EXPECT_EQ(0u, line.find("ERROR:  (zeriv_utils/utils.h:")) << line;
      EXPECT_NE(std::string::npos, line.find(") zeriv_utils::lexical_cast(): lexical cast error\n")) << line;
    } else {
      EXPECT_EQ("", line) << c.text;
    }
  }
}

TEST(LexicalCast, UnsignedRejectsMinus) {
  CaptureDiagnostics diag;
  EXPECT_EQ(4000u, zeriv_utils::lexical_cast<unsigned>("4000"));
  EXPECT_EQ("", diag.text());
  // The C library's strtoul would accept the minus sign and wrap the value around.
  EXPECT_EQ(0u, zeriv_utils::lexical_cast<unsigned>("-1"));  // not 4294967295
  EXPECT_NE(std::string::npos, diag.text().find("lexical cast error"));
}

TEST(RoundToNearestInt, HalvesAwayFromZeroAndClamps) {
  // Converting a double outside the range of int is undefined in C++, so the expected results are
  // the nearest limit, and 0 for NaN.
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { double x; int result; } cases[] = {
      {2.5, 3},  {-2.5, -3}, {2.4999, 2}, {-0.4, 0}, {0.0, 0},
      {0.49999999999999994, 0},  // x + 0.5 rounds up to 1 in double
      {3e9, 2147483647},  {-3e9, -2147483647 - 1}, {2147483647.4, 2147483647},
      {-2147483648.4, -2147483647 - 1}, {inf, 2147483647}, {-inf, -2147483647 - 1},
      {std::nan(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, zeriv_utils::roundToNearestInt(c.x)) << c.x;
}

struct Pt {
  double x, y;
};

TEST(RotatePointAboutCenter, QuarterTurnMovesTheCentre) {
  // {2000, 1500} is the middle of a 4000 x 3000 picture. After the quarter turn it must be the
  // middle of the 3000 x 4000 picture whose size is passed in.
  const Pt p = zeriv_utils::rotatePointAboutCenter(3000, 4000, 90.0f, Pt{2000, 1500});
  EXPECT_NEAR(1500.0, p.x, 1e-3);
  EXPECT_NEAR(2000.0, p.y, 1e-3);
  // The top-left corner of the upright 4000 x 3000 photo goes to the top-right of the
  // turned one under a turn by -90 degrees.
  const Pt corner = zeriv_utils::rotatePointAboutCenter(3000, 4000, -90.0f, Pt{0, 0});
  EXPECT_NEAR(3000.0, corner.x, 1e-3);
  EXPECT_NEAR(0.0, corner.y, 1e-3);
  for (Pt q : {Pt{0, 0}, Pt{12.5, 700}, Pt{999, 1}}) {
    const Pt same = zeriv_utils::rotatePointAboutCenter(1000, 1000, 0.0f, q);
    // A turn by 0 must give back the exact coordinates, so no tolerance is allowed here.
    EXPECT_EQ(q.x, same.x);
    EXPECT_EQ(q.y, same.y);
  }
}

TEST(GetProcessorCount, IsThePlatformCountAndPositive) {
  EXPECT_GE(zeriv_utils::getProcessorCount(), 1);
  EXPECT_EQ(platform::processorCount(), zeriv_utils::getProcessorCount());
}

TEST(InsertNumberRange, InsertsInclusiveRangesOnly) {
  std::set<unsigned> s{3, 10};
  zeriv_utils::insertNumberRange(s, 3, 3);
  EXPECT_EQ((std::set<unsigned>{3, 10}), s);
  // A first number above the last one is an empty range and inserts nothing.
  zeriv_utils::insertNumberRange(s, 4, 3);
  EXPECT_EQ((std::set<unsigned>{3, 10}), s);
  zeriv_utils::insertNumberRange(s, 0, 0);
  // 10 is already in the set, so this adds 8, 9 and 11.
  zeriv_utils::insertNumberRange(s, 8, 11);
  EXPECT_EQ((std::set<unsigned>{0, 3, 8, 9, 10, 11}), s);
  // An empty document's "0 .. count - 1" must not wrap around to every number.
  const unsigned count = 0;
  zeriv_utils::insertNumberRange(s, 1, count);
  EXPECT_EQ(6u, s.size());
  // The last unsigned value ends the loop.
  std::set<unsigned> top;
  // A loop that tests only n <= last would wrap from 4294967295 to 0 and never end.
  zeriv_utils::insertNumberRange(top, 4294967294u, 4294967295u);
  EXPECT_EQ((std::set<unsigned>{4294967294u, 4294967295u}), top);
}

}  // namespace
