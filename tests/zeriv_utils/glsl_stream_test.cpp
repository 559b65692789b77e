/*
 * Checks the number format of streams meant for GLSL text. One table of values and expected
 * strings drives two tests, first under the normal locale and then under one with a decimal comma,
 * and the results must be the same. Other tests pin the stream's flags and show that ordinary
 * manipulators still work on it.
 */
#include "zeriv_utils/GlslStream.h"

#include <clocale>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// For 0.1 the text holds the 17 digits 10000000000000001 and then three zeros, 20 significant
// digits in all.
struct NumberCase {
  double value;
  const char* text;
};

// 17 significant digits of the value, then zeros, up to precision 20 with the point shown.
const NumberCase numberCases[] = {
    {M_PI, "3.1415926535897931000"},
    {-0.75, "-0.75000000000000000000"},
    {16.0, "16.000000000000000000"},
    {15.0, "15.000000000000000000"},
    {4.0, "4.0000000000000000000"},
    {3.0, "3.0000000000000000000"},
    {255.0, "255.00000000000000000"},
    {0.5, "0.50000000000000000000"},
    {0.1, "0.10000000000000001000"},
    {1e-5, "1.0000000000000001000e-05"},
    {4294967295.0, "4294967295.0000000000"},
    {1.0, "1.0000000000000000000"},
    {0.0, "0.0000000000000000000"},
    {1e25, "1.0000000000000001000e+25"},
    {1.5e19, "15000000000000000000."},
};

std::string glslText(double value) {
  std::ostringstream os = zeriv_utils::makeGlslStream();
  os << value;
  return os.str();
}

TEST(GlslStream, NumbersCarrySeventeenDigitsThenZeros) {
  for (const NumberCase& c : numberCases) EXPECT_EQ(c.text, glslText(c.value)) << c.text;
}

TEST(GlslStream, SetsPrecisionAndShowpointOnly) {
  std::ostringstream os = zeriv_utils::makeGlslStream();
  EXPECT_EQ(20, os.precision());
  // dec and skipws are the defaults of a new stream, so equality shows that showpoint is the one
  // flag added.
  EXPECT_EQ(std::ios_base::showpoint | std::ios_base::dec | std::ios_base::skipws, os.flags());
  os << 42 << " " << 1.0f << " " << -7L;  // integers as usual; a float as its double
  EXPECT_EQ("42 1.0000000000000000000 -7", os.str());
}

TEST(GlslStream, OtherNotationsAreTheLibrarys) {
  std::ostringstream os = zeriv_utils::makeGlslStream();
  os << std::fixed << std::setprecision(3) << 2.5 << " " << std::scientific << 1e-5;
  EXPECT_EQ("2.500 1.000e-05", os.str());
  std::ostringstream inf = zeriv_utils::makeGlslStream();
  inf << HUGE_VAL;
  EXPECT_EQ("inf", inf.str());
}

// A decimal-comma process locale changes nothing.
TEST(GlslStream, IgnoresADecimalCommaLocale) {
  // Copied into a string because a later setlocale call may overwrite the text it points to.
  const std::string savedC = std::setlocale(LC_NUMERIC, nullptr);
  const std::locale savedCpp;
  ASSERT_NE(nullptr, std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
      << "generate the locale: scripts/install-deps.sh does";
  std::locale::global(std::locale(std::locale::classic(), "de_DE.UTF-8", std::locale::numeric));
  // Installing a named global C++ locale also sets the C locale, so LC_NUMERIC is set once more
  // afterwards.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  ASSERT_STREQ(",", std::localeconv()->decimal_point);
  for (const NumberCase& c : numberCases) EXPECT_EQ(c.text, glslText(c.value)) << c.text;
  // An existing stream of that locale is switched over too.
  std::ostringstream os;
  // os was built after the global change and so starts with the decimal comma.
  zeriv_utils::prepareGlslStream(os);
  os << 0.5;
  EXPECT_EQ("0.50000000000000000000", os.str());
  // The C++ locale goes first: restoring it can change the C locale, which the next line then puts
  // right.
  std::locale::global(savedCpp);
  std::setlocale(LC_NUMERIC, savedC.c_str());
}

}  // namespace
