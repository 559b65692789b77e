// The token finder, the typed readers and the image-line record.
#include <gtest/gtest.h>

#include <string>

#include "diagnostic_capture.h"
#include "panodata/script/ImgInfo.h"
#include "panodata/script/PTScriptParsing.h"

using namespace ZerivBase;
using namespace ZerivBase::PTScriptParsing;

namespace {

// Pins down the three layers that take a script line apart: the token finder, the typed readers
// built around the same key lookup, and ImgInfo, which collects an image line into one record. The
// finder is tested through a table of TokenCase rows, each run as a separate named test. The later
// tests reuse one variable over several calls, so what a failed read leaves behind is checked as
// closely as what a good one stores.
struct TokenCase {
  const char* name;
  std::string line;
  const char* key;
  bool found;
  std::string value;
};

class TokenFinder : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenFinder, FindsTheFirstTokenThatBeginsWithTheKey) {
  const TokenCase& c = GetParam();
  // The preset text shows that a miss leaves the output alone, which an empty string could not
  // tell from an empty value.
  std::string value = "untouched";
  EXPECT_EQ(readScriptParam(value, c.line, c.key), c.found);
  EXPECT_EQ(value, c.found ? c.value : std::string("untouched"));
}

// Only a blank starts a token, while a blank or a tab ends an unquoted value. In "i w100\th5" the
// value of w is therefore 100, and in "i\tw100" w is not found. The key is compared as a prefix,
// so "va1" read with key v gives "a1".
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenFinder,
    ::testing::Values(
        TokenCase{"prefix_match", "p f2 w4000 R0 S1,2,3,4", "R", true, "0"},
        TokenCase{"exact_characters", "i w10 Va1 Vb0", "v", false, ""},
        TokenCase{"case_matters", "i w10 va1", "v", true, "a1"},
        TokenCase{"first_from_left", "i y1 y2", "y", true, "1"},
        TokenCase{"quoted_with_blank", "i w1 n\"a b.jpg\" y3", "n", true, "a b.jpg"},
        TokenCase{"unclosed_quote", "i w1 n\"a b.jpg", "n", false, ""},
        TokenCase{"quoted_one_letter_skipped", "i n\"x y5\" y7", "y", true, "7"},
        // A quoted value of a two-letter key hides its blanks too.
        TokenCase{"quoted_two_letter_skipped", "i Vf\"/x/my nfoo.tif\" n\"real.jpg\"", "n", true,
                  "real.jpg"},
        TokenCase{"tab_hides_token", "i\tw100", "w", false, ""},
        TokenCase{"tab_ends_value", "i w100\th5", "w", true, "100"},
        TokenCase{"first_character_never_starts", "w100", "w", false, ""},
        TokenCase{"short_line", "i", "i", false, ""},
        TokenCase{"key_at_end_is_empty", "i w1 n", "n", true, ""},
        TokenCase{"carriage_return_kept", "p T8bit\r", "T", true, "8bit\r"},
        TokenCase{"double_blank", "i w1  h2", "h", true, "2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TypedReaders, NumbersAndTheirFailures) {
  double d = 9.0;
  EXPECT_TRUE(readScriptDouble(d, "i v1,5", "v"));
  EXPECT_DOUBLE_EQ(d, 1.5);
  // Unlike the integer readers below, the double reader returns false for a token that is present
  // but holds no number.
  EXPECT_FALSE(readScriptDouble(d, "i va1", "v"));
  EXPECT_DOUBLE_EQ(d, 1.5);
  EXPECT_FALSE(readScriptDouble(d, "i v1e999", "v"));  // out of range is no number

  int i = 7;
  // The result tells only whether the token is there. A caller that needs a valid number has to
  // preset the variable and check its value afterwards.
  EXPECT_TRUE(readScriptInt(i, "i wabc", "w"));  // found, but no number
  EXPECT_EQ(i, 7);
  EXPECT_TRUE(readScriptInt(i, "i w-12x", "w"));
  EXPECT_EQ(i, -12);
  EXPECT_TRUE(readScriptInt(i, "i w99999999999", "w"));  // does not fit
  EXPECT_EQ(i, -12);
  EXPECT_FALSE(readScriptInt(i, "i h5", "w"));

  unsigned int u = 3;
  EXPECT_TRUE(readScriptUnsigned(u, "c n-1", "n"));  // never wraps to 4294967295
  EXPECT_EQ(u, 3u);
  EXPECT_TRUE(readScriptUnsigned(u, "c n+4", "n"));
  EXPECT_EQ(u, 4u);
}

TEST(TypedReaders, VariableOrLink) {
  DiagnosticCapture diag;
  double value = 51.0;
  int link = -2;
  // The digits before the x are still used, so the link becomes 2 although a message is written. A
  // link brings no number of its own, hence the value stays 51.
  EXPECT_TRUE(readScriptVarOrLink(value, link, "i v=2x", "v"));
  EXPECT_EQ(link, 2);
  EXPECT_DOUBLE_EQ(value, 51.0);
  EXPECT_NE(diag.text().find("lexical cast error"), std::string::npos);

  EXPECT_TRUE(readScriptVarOrLink(value, link, "i v=abc", "v"));
  EXPECT_EQ(link, -1);  // no number: no link, never image 0

  // A plain number also clears the link, so a link left from an earlier token cannot survive.
  EXPECT_TRUE(readScriptVarOrLink(value, link, "i v12.5", "v"));
  EXPECT_EQ(link, -1);
  EXPECT_DOUBLE_EQ(value, 12.5);

  Variable var("y", 4.0);
  link = 5;
  // The key comes from the variable's own name, here y; "q" is no number, so the 4 stays.
  EXPECT_FALSE(readScriptVariable(var, link, "o yq"));
  EXPECT_DOUBLE_EQ(var.getValue(), 4.0);
  EXPECT_TRUE(readScriptVariable(var, link, "o y=1"));
  EXPECT_EQ(link, 1);
  EXPECT_DOUBLE_EQ(var.getValue(), 4.0);
}

TEST(ImgInfoRecord, LineWithoutTokensGivesTheTableDefaults) {
  const ImgInfo info("i");
  EXPECT_EQ(info.values.size(), 29u);
  // The name table ends with a null pointer, which stops the loop.
  for (int k = 0; ImgInfo::lineVariableNames[k]; ++k) {
    const std::string key = ImgInfo::lineVariableNames[k];
    EXPECT_EQ(info.links.at(key), -1) << key;
    const double expected = key == "v" ? 51 : (key == "Va" || key == "Er" || key == "Eb") ? 1 : 0;
    EXPECT_DOUBLE_EQ(info.values.at(key), expected) << key;
  }
  EXPECT_EQ(info.projection, -2);
  EXPECT_EQ(info.width, -1);
  EXPECT_EQ(info.height, -1);
  EXPECT_EQ(info.vignettingMode, 5);
}

TEST(ImgInfoRecord, ValuesLinksAndNameWithBlank) {
  const ImgInfo info("i w4000 h3000 f0 v=0 y12.5 n\"a b.jpg\"");
  EXPECT_EQ(info.width, 4000);
  EXPECT_EQ(info.height, 3000);
  EXPECT_EQ(info.projection, 0);
  EXPECT_EQ(info.links.at("v"), 0);
  EXPECT_DOUBLE_EQ(info.values.at("v"), 51.0);
  EXPECT_DOUBLE_EQ(info.values.at("y"), 12.5);
  EXPECT_EQ(info.links.at("y"), -1);
  EXPECT_EQ(info.fileName, "a b.jpg");
}

TEST(ImgInfoRecord, OnlyVignettingMode5KeepsItsCoefficients) {
  struct Case {
    const char* mode;
    double va, vb;
  };
  // Without a Vm token, or with Vm1, the coefficients on the line are dropped: Va0.9 goes back to
  // 1 and Vb0.1 to 0. The mode reads 5 in each case, so it does not show afterwards what the line
  // said.
  for (const Case& c : {Case{"", 1, 0}, Case{" Vm5", 0.9, 0.1}, Case{" Vm1", 1, 0}}) {
    const ImgInfo info(std::string("i w1 h1 Va0.9 Vb0.1") + c.mode);
    EXPECT_EQ(info.vignettingMode, 5) << c.mode;
    EXPECT_DOUBLE_EQ(info.values.at("Va"), c.va) << c.mode;
    EXPECT_DOUBLE_EQ(info.values.at("Vb"), c.vb) << c.mode;
  }
}

TEST(ImgInfoRecord, CropTokens) {
  DiagnosticCapture diag;
  // The order in the token is left, right, top, bottom, not corner by corner.
  ImgInfo info("i S10,20,30,40");
  EXPECT_EQ(info.cropRect.left, 10);
  EXPECT_EQ(info.cropRect.right, 20);
  EXPECT_EQ(info.cropRect.top, 30);
  EXPECT_EQ(info.cropRect.bottom, 40);

  info.parse("i S1,2,3");
  EXPECT_EQ(info.cropRect.left, 10);  // left as it was
  EXPECT_NE(diag.text().find("WARN: "), std::string::npos);
  EXPECT_NE(diag.text().find("Could not parse crop string: 1,2,3"), std::string::npos);

  // With both tokens on the line, C first as here, the rectangle of S is the one that remains.
  const ImgInfo both("i C1,2,3,4 S5,6,7,8");
  EXPECT_EQ(both.cropRect.left, 5);
  EXPECT_EQ(both.cropRect.bottom, 8);

  const ImgInfo huge("i S1,99999999999,3,4");  // does not fit: rejected, not wrapped
  EXPECT_TRUE(huge.cropRect.isEmpty());
}

TEST(ImgInfoRecord, ResetKeepsTextsAndCrop) {
  ImgInfo info("i w5 h6 n\"x.jpg\" Vf\"ff.tif\" S1,2,3,4 Rt1");
  // Reusing a record after reset carries the old names and crop into the next line unless that
  // line sets them itself.
  info.reset();
  EXPECT_EQ(info.fileName, "x.jpg");
  EXPECT_EQ(info.flatfieldFileName, "ff.tif");
  EXPECT_EQ(info.cropRect.right, 2);
  EXPECT_EQ(info.width, -1);
  EXPECT_EQ(info.responseType, 0);
  // After a reset the link is -2, which differs from the -1 that a parsed line without a link
  // leaves.
  EXPECT_EQ(info.links.at("v"), -2);
}

}  // namespace
