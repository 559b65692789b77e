/*
 * Checks the angle arithmetic behind limiting a panorama view: adding angles, testing a pan or
 * tilt against a range, setting a limit from a clicked direction and choosing the preview's first
 * view. An end of a range may hold kLimitUnset, which the range tests read as open. Clicked
 * directions count yaw from the image's left edge and pitch from its top, and are shifted to pan
 * and tilt before they are stored.
 */
#include <gtest/gtest.h>

#include "ui/viewer/ViewLimits.h"

namespace {

// At most one turn is added or taken away: 350 + 20 = 370 becomes 10, but -10 - 400 = -410 becomes
// -50 and stays negative. Exactly 360 is left alone.
TEST(ViewAngles, AddWrapsYawOnceAndAddsTheRest) {
  struct Case {
    double a, b, yaw;
  } cases[] = {{350, 20, 10}, {10, -20, 350}, {180, 180, 360}, {-10, -400, -50}, {0, 0, 0}};
  for (const Case& c : cases) {
    const ViewAngles r = AddViewAngles({c.a, 10, 50}, {c.b, -5, 2.5});
    EXPECT_DOUBLE_EQ(r.yaw, c.yaw) << c.a << " + " << c.b;
    EXPECT_DOUBLE_EQ(r.pitch, 5);
    EXPECT_DOUBLE_EQ(r.fov, 52.5);
  }
}

// Both ends belong to the range, so 30 is inside -30 to 30 while 30.5 is not.
TEST(LimitRange, TiltContainsTreatsUnsetEndsAsOpen) {
  struct Case {
    double lo, hi, v;
    bool in;
  } cases[] = {{-30, 30, 30, true},          {-30, 30, -30, true},         {-30, 30, 30.5, false},
               {kLimitUnset, 10, -89, true}, {kLimitUnset, 10, 11, false}, {0, kLimitUnset, 89, true},
               {0, kLimitUnset, -1, false},  {kLimitUnset, kLimitUnset, 1e6, true}};
  for (const Case& c : cases) EXPECT_EQ((LimitRange{c.lo, c.hi}.Contains(c.v)), c.in) << c.lo << ".." << c.hi << " " << c.v;
}

// Here the ends are outside the range, unlike for tilt. A minimum above the maximum means that the
// range crosses the seam: 150 to -150 holds 170 and -170 but not 0.
TEST(LimitRange, PanContainsIsStrictAndRunsThroughTheSeam) {
  struct Case {
    double lo, hi, v;
    bool in;
  } cases[] = {{-60, 60, 0, true},     {-60, 60, 60, false},   {-60, 60, -60, false},
               {150, -150, 170, true}, {150, -150, -170, true}, {150, -150, 0, false},
               {150, -150, 150, false}, {-180, 180, 179.9, true}, {-180, 180, -180, false},
               // both unset: every pan above -180
               {kLimitUnset, kLimitUnset, -179.9, true}, {kLimitUnset, kLimitUnset, -180, false}};
  for (const Case& c : cases)
    EXPECT_EQ((LimitRange{c.lo, c.hi}.ContainsPan(c.v)), c.in) << c.lo << ".." << c.hi << " " << c.v;
}

TEST(ViewLimits, StartsAtTheFullRangesAndResetsToUnset) {
  ViewLimits l;
  EXPECT_EQ(l.tilt.minimum, -90);
  EXPECT_EQ(l.tilt.maximum, 90);
  EXPECT_EQ(l.pan.minimum, -180);
  EXPECT_EQ(l.pan.maximum, 180);
  EXPECT_EQ(l.fov.minimum, 20);
  EXPECT_EQ(l.fov.maximum, 140);
  // Reset does not bring back the starting ranges; it marks all six ends as unset.
  l.Reset();
  for (double v : {l.tilt.minimum, l.tilt.maximum, l.pan.minimum, l.pan.maximum, l.fov.minimum, l.fov.maximum})
    EXPECT_EQ(v, kLimitUnset);
}


// A pitch of 110 from the top is a tilt of 110 - 90 = 20. It is refused as a minimum when the
// maximum is 10, and so is a minimum equal to the maximum. With the maximum unset there is nothing
// to compare with, and 20 is taken. A refused click leaves the limits as they were.
TEST(ViewLimits, ClickSetsPanAsTakenAndTiltOnlyInOrder) {
  // ray: a ScreenToYawPitch result (yaw from the left edge, pitch from the top)
  struct Case {
    const char* name;
    LimitRange tiltBefore;
    int mode;
    ViewAngles ray;
    bool taken;
    LimitRange panAfter, tiltAfter;
  } cases[] = {
      {"tilt minimum 20 over maximum 10", {-90, 10}, kTiltMinimum, {180, 110}, false, {-180, 180}, {-90, 10}},
      {"tilt minimum 20, maximum unset", {-90, kLimitUnset}, kTiltMinimum, {180, 110}, true, {-180, 180}, {20, kLimitUnset}},
      {"tilt minimum equal to maximum", {-90, 10}, kTiltMinimum, {180, 100}, false, {-180, 180}, {-90, 10}},
      {"tilt maximum -20 under minimum 0", {0, 90}, kTiltMaximum, {180, 70}, false, {-180, 180}, {0, 90}},
      {"tilt maximum 30 over minimum 0", {0, 90}, kTiltMaximum, {180, 120}, true, {-180, 180}, {0, 30}},
      {"pan minimum 30", {-90, 90}, kPanMinimum, {-150, 90}, true, {30, 180}, {-90, 90}},
      {"pan maximum -150", {-90, 90}, kPanMaximum, {30, 90}, true, {-180, -150}, {-90, 90}},
      {"no mode", {-90, 90}, kLimitModeNone, {30, 90}, false, {-180, 180}, {-90, 90}},
  };
  for (const Case& c : cases) {
    ViewLimits l;
    l.tilt = c.tiltBefore;
    EXPECT_EQ(l.SetFromDirection(c.mode, c.ray), c.taken) << c.name;
    EXPECT_NEAR(l.pan.minimum, c.panAfter.minimum, 1e-12) << c.name;
    EXPECT_NEAR(l.pan.maximum, c.panAfter.maximum, 1e-12) << c.name;
    EXPECT_NEAR(l.tilt.minimum, c.tiltAfter.minimum, 1e-12) << c.name;
    EXPECT_NEAR(l.tilt.maximum, c.tiltAfter.maximum, 1e-12) << c.name;
  }
}

// Yaw 180 is the middle of the image and becomes pan 0. Yaw -150 would give -330 and is wrapped to
// 30. Tilt is the pitch less 90.
TEST(ViewLimits, PanOfDirectionShiftsHalfATurn) {
  EXPECT_DOUBLE_EQ(PanOfDirection({180, 90, 50}), 0);
  EXPECT_DOUBLE_EQ(PanOfDirection({-150, 90, 50}), 30);
  EXPECT_DOUBLE_EQ(PanOfDirection({30, 90, 50}), -150);
  EXPECT_DOUBLE_EQ(TiltOfDirection({0, 100, 50}), 10);
}

// The expected fov is 0.8 times the smallest of the starting fov, the tilt span and the pan span
// divided by the aspect of 2. For pan 20 to 100 and tilt -40 to 0 that is the smallest of 50, 40
// and 40, so 32. A range with an unset end does not narrow the fov, and its angle starts at 0.
TEST(PreviewStartView, CentresBetweenTheLimitsAndShrinksTheFov) {
  struct Case {
    const char* name;
    LimitRange pan, tilt;
    ViewAngles expect;
  } cases[] = {
      {"pan and tilt set", {-60, 60}, {-30, 30}, {0, 0, 40}},
      {"pan through the seam", {150, -150}, {kLimitUnset, kLimitUnset}, {-180, 0, 0.8 * 30}},
      {"nothing set", {kLimitUnset, kLimitUnset}, {kLimitUnset, kLimitUnset}, {0, 0, 40}},
      {"one pan end unset", {10, kLimitUnset}, {0, 20}, {0, 10, 0.8 * 20}},
      {"off-centre window", {20, 100}, {-40, 0}, {60, -20, 0.8 * 40}},
  };
  for (const Case& c : cases) {
    ViewLimits l;
    l.pan = c.pan;
    l.tilt = c.tilt;
    // The starting yaw of 123 and pitch of 45 turn up in no expected view, which shows that they
    // are replaced and only the fov of 50 counts.
    const ViewAngles v = PreviewStartView({123, 45, 50}, l, 2);
    EXPECT_DOUBLE_EQ(v.yaw, c.expect.yaw) << c.name;
    EXPECT_DOUBLE_EQ(v.pitch, c.expect.pitch) << c.name;
    EXPECT_DOUBLE_EQ(v.fov, c.expect.fov) << c.name;
  }
}

}  // namespace
