/*
 * Checks how LenCalc turns a focal length and crop factor into a fisheye flag, a sensor size and
 * fields of view, including fallbacks and clamping at 180 degrees.
 */
#include "stitch/lens/LenCalc.h"

#include <gtest/gtest.h>

TEST(LenCalc, DefaultsSurviveBadInput) {
  // The fallback of 15 is also the inclusive fisheye limit, so a bad focal length reports a
  // fisheye.
  LenCalc zero(0, 0);
  EXPECT_EQ(15.0, zero.focalLength());
  EXPECT_EQ(1.6, zero.cropFactor());
  EXPECT_EQ(1, zero.fisheye());
  LenCalc negative(-3, 2);
  EXPECT_EQ(15.0, negative.focalLength());
  EXPECT_EQ(1, negative.fisheye());
  EXPECT_EQ(1, LenCalc(15.0, 1).fisheye());
  EXPECT_EQ(0, LenCalc(15.01, 1).fisheye());
}

TEST(LenCalc, FieldsOfViewOf3000x2000) {
  // At 15 mm and crop 1.6 the sensor is 22.5 x 15 mm: the width gives 4 * asin(22.5 / 60) = 88.10
  // degrees, the height 15 / 15 = 1 radian = 57.30. At 50 mm it is rectilinear: 2 * atan(18 / 50)
  // = 39.60.
  struct Case { double crop, focal, hfov, vfov; } cases[] = {
      {1.0, 50, 39.60, 26.99},
      {1.6, 8, 178.71, 107.43},
      {1.6, 15, 88.10, 57.30},
      {1.0, 8, 180.0, 171.89},  // arcsine argument 1.125
      {1.6, 2, 180.0, 180.0},   // both beyond their ranges
      {1.6, 1.0, 180.0, 180.0},
      {1.6, 0.5, 180.0, 180.0},
  };
  for (const auto& c : cases) {
    LenCalc calc(c.focal, c.crop);
    double h = 0, v = 0;
    calc.GetFov(3000, 2000, h, v);
    EXPECT_NEAR(c.hfov, h, 0.005) << c.crop << " / " << c.focal;
    EXPECT_NEAR(c.vfov, v, 0.005) << c.crop << " / " << c.focal;
  }
  LenCalc full(50, 1.0);
  EXPECT_NEAR(36.0, full.GetSensorWidth(3000, 2000), 0.01);
  EXPECT_NEAR(24.0, full.GetSensorHeight(3000, 2000), 0.01);
}
