/*
 * Checks that numbers are written and read the same way in every process locale. The plain tests
 * cover formatting, exact round trips and prefix parsing, including what a failed parse leaves
 * behind. The fixture then switches both the C and the C++ global locale to a decimal comma, and
 * its test repeats the main calls there and expects a decimal point in the output.
 */
#include "zeriv_utils/numbers.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "zeriv_utils/utils.h"

namespace {

TEST(Numbers, FormatDoubleLikeADefaultStream) {
  struct Case { double value; int digits; const char* text; } cases[] = {
      {0.1, 6, "0.1"},          {51.0, 6, "51"},         {1.0 / 3.0, 15, "0.333333333333333"},
      {1e20, 6, "1e+20"},       {-2.5e-7, 6, "-2.5e-07"}, {100.0000001, 6, "100"},
      {123456789.0, 15, "123456789"}, {0.0, 6, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, zeriv_utils::formatDouble(c.value, c.digits)) << c.value;
    std::ostringstream s;
    // The reference stream gets the classic locale explicitly, so the comparison does not depend
    // on the global one.
    s.imbue(std::locale::classic());
    s.precision(c.digits);
    s << c.value;
    EXPECT_EQ(s.str(), zeriv_utils::formatDouble(c.value, c.digits));
  }
  EXPECT_EQ("3.14", zeriv_utils::formatDoubleFixed(3.14159, 2));
  // 1e308 has 309 digits before the point; the point and two decimals make up the other 3
  // characters.
  EXPECT_EQ(309u + 3u, zeriv_utils::formatDoubleFixed(1e308, 2).size());  // buffer grows
}

TEST(Numbers, ShortestTextReadsBackExactly) {
  // The list includes the smallest subnormal and the largest finite double, where a digit too few
  // would show or the value would overflow.
  for (double v : {0.1, 1.0 / 3.0, -1e-300, 4.9e-324, 1.7976931348623157e308, 12.5}) {
    double back = 0;
    ASSERT_TRUE(zeriv_utils::parseDouble(zeriv_utils::formatDoubleShortest(v), back));
    EXPECT_EQ(v, back);
  }
}

TEST(Numbers, ParseDouble) {
  struct Case { const char* text; bool ok; double value; std::size_t consumed; } prefix[] = {
      {"1.5e3", true, 1500.0, 5},   {"  -2.25x", true, -2.25, 7}, {"+7", true, 7.0, 2},
      {".5", true, 0.5, 2},         {"5.", true, 5.0, 2},          {"", false, 0, 0},
      {"abc", false, 0, 0},         {"+-1", false, 0, 0},          {"--1", false, 0, 0},
      {"-", false, 0, 0},           {"1e400", false, 0, 0},        {"1,5", true, 1.0, 1},
  };
  for (const auto& c : prefix) {
    // Values that no case expects: after a failure both must still be there, which shows that a
    // failed parse writes to neither output. On success consumed counts the skipped blanks too, so
    // "  -2.25x" gives 2 + 5 = 7, and "1,5" stops at the comma after 1.
    double v = -99;
    std::size_t consumed = 99;
    EXPECT_EQ(c.ok, zeriv_utils::parseDoublePrefix(c.text, v, consumed)) << c.text;
    EXPECT_EQ(c.ok ? c.value : -99, v) << c.text;
    EXPECT_EQ(c.ok ? c.consumed : 99, consumed) << c.text;
  }
  double v = 0;
  EXPECT_TRUE(zeriv_utils::parseDouble(" 2.5 \n", v));
  EXPECT_EQ(2.5, v);
  // Blanks around the number are accepted but a unit after it is not, and v keeps the 2.5 from the
  // call before.
  EXPECT_FALSE(zeriv_utils::parseDouble("2.5mm", v));
  EXPECT_EQ(2.5, v);
  double inf = 0;
  EXPECT_TRUE(zeriv_utils::parseDouble("-inf", inf));
  EXPECT_EQ(-std::numeric_limits<double>::infinity(), inf);
}

// Writing and reading numbers must not follow the process locale, neither the C one
// (setlocale) nor the C++ global one that streams take by default.
class DecimalCommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both locales are saved before anything changes, because TearDown runs even when an assertion
    // below ends SetUp early.
    savedC_ = std::setlocale(LC_NUMERIC, nullptr);
    savedCpp_ = std::locale();
    ASSERT_NE(nullptr, std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        << "generate the locale: scripts/install-deps.sh does";
    std::locale::global(std::locale(std::locale::classic(), "de_DE.UTF-8", std::locale::numeric));
    // The line above also sets the C locale, so LC_NUMERIC is chosen again here.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // The locale really has a decimal comma, or the test proves nothing.
    ASSERT_STREQ(",", std::localeconv()->decimal_point);
    ASSERT_EQ(1.5, std::strtod("1,5", nullptr));
  }
  void TearDown() override {
    // The C++ locale is restored first because doing so can set the C locale as well; LC_NUMERIC
    // then gets its saved value last.
    std::locale::global(savedCpp_);
    std::setlocale(LC_NUMERIC, savedC_.c_str());
  }

 private:
  std::string savedC_;
  std::locale savedCpp_;
};

TEST_F(DecimalCommaLocale, WritesAndReadsWithPoint) {
  EXPECT_EQ("1234.5", zeriv_utils::formatDouble(1234.5, 15));
  EXPECT_EQ("0.25", zeriv_utils::formatDoubleShortest(0.25));
  EXPECT_EQ("2.50", zeriv_utils::formatDoubleFixed(2.5, 2));

  double v = 0;
  EXPECT_TRUE(zeriv_utils::parseDouble("12.75", v));
  EXPECT_EQ(12.75, v);
  EXPECT_TRUE(zeriv_utils::stringToDouble("3.25", v));
  EXPECT_EQ(3.25, v);
  // stringToDouble takes a comma as well as a point, unlike parseDoublePrefix, which stops at the
  // comma.
  EXPECT_TRUE(zeriv_utils::stringToDouble("3,5", v));
  EXPECT_EQ(3.5, v);
  EXPECT_EQ(0.125, zeriv_utils::lexical_cast<double>("0.125"));
  EXPECT_EQ(1234567, zeriv_utils::lexical_cast<int>("1234567"));

  // The process locale is left as it was.
  EXPECT_STREQ(",", std::localeconv()->decimal_point);
}

}  // namespace
