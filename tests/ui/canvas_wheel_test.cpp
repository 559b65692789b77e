// The wheel's zoom steps and the numeric fields' key filter: pure rules, no window needed.
#include <gtest/gtest.h>

#include <wx/defs.h>

#include "ui/Canvas2DBase.h"
#include "ui/DigitValidator.h"

// A step moves by four points and lands on a whole percent: 12.3 percent going up gives 16, not
// 16.3. Going down from 6.5 percent would give about 2.5, so the result is held at 3.
TEST(CanvasWheel, StepsByFourPointsWithinThreeAndFourHundredPercent) {
  struct Case {
    const char* name;
    double scale;
    bool up;
    double expected;
  } cases[] = {
      {"400 up stays", 4.0, true, 4.0},     {"3 down stays", 0.03, false, 0.03},
      {"101 up", 1.01, true, 1.05},         {"6.5 down", 0.065, false, 0.03},
      {"398 up caps", 3.98, true, 4.0},     {"100 down", 1.0, false, 0.96},
      {"fit 0.123 up", 0.123, true, 0.16},  {"far above up caps", 9.0, true, 4.0},
  };
  // The tolerance absorbs the rounding of scales such as 0.03 that binary floating point cannot
  // hold exactly.
  for (const Case& c : cases)
    EXPECT_NEAR(Canvas2DBase::NextWheelScale(c.scale, c.up), c.expected, 1e-9) << c.name;
}

TEST(DigitValidator, LetsThroughDigitsEditingKeysAndOneKeypadPoint) {
  struct Case {
    int key;
    const char* text;
    bool passes;
  } cases[] = {
      {'0', "", true},          {'9', "12", true},          {WXK_BACK, "1", true},
      {WXK_TAB, "", true},      {WXK_RETURN, "", true},     {WXK_DELETE, "", true},
      {WXK_LEFT, "", true},     {WXK_DOWN, "", true},       {WXK_NUMPAD_DECIMAL, "12", true},
      {WXK_NUMPAD_DECIMAL, "1.2", false},                   {'a', "", false},
      {'-', "", false},         {' ', "", false},           {WXK_F1, "", false},
  };
  // Whether the keypad point passes depends on the text already in the field: it is let through
  // for "12" but refused for "1.2", which has one.
  for (const Case& c : cases)
    EXPECT_EQ(DigitValidator::AcceptsKey(c.key, c.text), c.passes) << c.key << " in " << c.text;
}
