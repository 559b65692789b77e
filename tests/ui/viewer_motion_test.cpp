#include <gtest/gtest.h>

#include <cmath>

#include "ui/viewer/StepLimiter.h"
#include "ui/viewer/ViewerMotion.h"
#include "ui/viewer/WheelZoom.h"

namespace {

constexpr double kDt = 0.01;  // the 10 ms timer

ViewGeometry Window(int w, int h) {
  ViewGeometry g;
  g.Resize(w, h);
  return g;
}

MotionInput Drag(int dx, int dy, bool inertia) {
  MotionInput in;
  in.leftDrag = true;
  in.dx = dx;
  in.dy = dy;
  in.inertia = inertia;
  return in;
}

TEST(ViewerMotion, DragSpeedsWithoutInertia) {
  const ViewGeometry g = Window(800, 400);
  const Velocity right = DriveVelocity({}, Drag(200, 0, false), 50, g, kDt);
  EXPECT_NEAR(right.pan, 278.93, 0.005);
  EXPECT_NEAR(right.pan * kDt, 2.789, 0.0005);
  EXPECT_EQ(right.tilt, 0);
  const Velocity down = DriveVelocity({}, Drag(0, 100, false), 50, g, kDt);
  EXPECT_NEAR(down.tilt, 75.78, 0.005);
  const Velocity upLeft = DriveVelocity({}, Drag(-200, -100, false), 50, g, kDt);
  EXPECT_NEAR(upLeft.pan, -278.93, 0.005);
  EXPECT_NEAR(upLeft.tilt, -2 * 75.78, 0.01);  // the smaller offset turns twice as fast
  // Right drag zooms: dragging down narrows the field.
  MotionInput zoom;
  zoom.rightDrag = true;
  zoom.dy = 10;
  EXPECT_DOUBLE_EQ(DriveVelocity({}, zoom, 50, g, kDt).fov, -5);
}

TEST(ViewerMotion, InertiaReachesFullSpeedIn25TicksAndStopsIn74) {
  const ViewGeometry g = Window(800, 400);
  const MotionInput held = Drag(200, 0, true);
  const double full = DriveVelocity({}, Drag(200, 0, false), 50, g, kDt).pan;
  Velocity v;
  int ticks = 0;
  while (v.pan < full) {
    v = SettleVelocity(DriveVelocity(v, held, 50, g, kDt), held, 50);
    ++ticks;
    ASSERT_LT(ticks, 1000);
  }
  EXPECT_EQ(ticks, 25);
  MotionInput released;
  released.inertia = true;
  ticks = 0;
  double last = v.pan;
  while (!v.IsZero()) {
    v = SettleVelocity(DriveVelocity(v, released, 50, g, kDt), released, 50);
    if (!v.IsZero()) last = v.pan;
    ++ticks;
    ASSERT_LT(ticks, 1000);
  }
  EXPECT_EQ(ticks, 74);
  EXPECT_GT(last, 50.0 / 80);  // it stops at the first speed at or below fov / 80
  EXPECT_LE(last * 0.92, 50.0 / 80);
  // Without inertia a release stops at once.
  MotionInput plain;
  plain.inertia = false;
  EXPECT_TRUE(SettleVelocity({full, 3, 1}, plain, 50).IsZero());
}

TEST(ViewerMotion, KeysOverrideDragsAtFixedRates) {
  const ViewGeometry g = Window(800, 400);
  MotionInput in = Drag(200, 100, false);
  in.keys[kKeyRight] = true;
  EXPECT_NEAR(DriveVelocity({}, in, 50, g, kDt).pan * kDt, 2, 1e-12);  // 2 % of the wide field
  in = {};
  in.keys[kKeyDown] = true;
  in.keys[kKeyZoomIn] = true;
  const Velocity v = DriveVelocity({}, in, 50, g, kDt);
  EXPECT_NEAR(v.tilt * kDt, 1, 1e-12);
  EXPECT_DOUBLE_EQ(v.fov, -1.5);
  in.keys[kKeyUp] = true;  // down comes after up in the order and wins
  EXPECT_GT(DriveVelocity({}, in, 50, g, kDt).tilt, 0);
}

TEST(ViewerMotion, ZeroViewportGivesNoDragSpeed) {
  const Velocity v = DriveVelocity({}, Drag(200, 100, true), 50, ViewGeometry{}, kDt);
  EXPECT_TRUE(v.IsZero());
  EXPECT_TRUE(std::isfinite(v.pan) && std::isfinite(v.tilt));
}

TEST(WheelZoom, OneNotchPerEventAndTheRemainderWaits) {
  WheelZoom w;
  EXPECT_DOUBLE_EQ(w.Feed(120, 120, 50), -2.5);   // forward: 50 -> 47.5
  EXPECT_DOUBLE_EQ(w.Feed(-120, 120, 50), 2.5);   // back: 50 -> 52.5
  EXPECT_DOUBLE_EQ(w.Feed(240, 120, 50), -2.5);   // two notches at once: one step now
  EXPECT_DOUBLE_EQ(w.Feed(0, 0, 47.5), -2.375);   // the next mouse event takes the second
  EXPECT_DOUBLE_EQ(w.Feed(0, 0, 45), 0);
  EXPECT_DOUBLE_EQ(w.Feed(60, 120, 45), 0);       // half a notch waits
  EXPECT_DOUBLE_EQ(w.Feed(60, 0, 45), -2.25);     // delta 0 counts as 120
}

TEST(LimitStepToSphere, DropsStepsPastThePolesAndTheZoomBounds) {
  struct Case {
    const char* name;
    ViewAngles view, step;
    double aspect;
    ViewAngles kept;
  } cases[] = {
      {"free step", {10, 0, 50}, {5, 5, 5}, 2, {5, 5, 5}},
      {"pitch to 90", {0, 85, 50}, {1, 5, 0}, 2, {1, 0, 0}},
      {"pitch below -90", {0, -89, 50}, {0, -2, 0}, 2, {0, 0, 0}},
      {"wide field reaches 180", {0, 0, 89}, {0, 0, 1}, 2, {0, 0, 0}},
      {"narrow field reaches 1", {0, 0, 1.5}, {0, 0, -0.5}, 2, {0, 0, 0}},
      {"tall window: the narrow side", {0, 0, 2.8}, {0, 0, -0.4}, 0.4, {0, 0, 0}},
      {"tall window: still wide enough", {0, 0, 3}, {0, 0, -0.4}, 0.4, {0, 0, -0.4}},
      {"yaw is free", {359, 0, 50}, {400, 0, 0}, 2, {400, 0, 0}},
  };
  for (const Case& c : cases) {
    const ViewAngles s = LimitStepToSphere(c.view, c.step, c.aspect);
    EXPECT_EQ(s.yaw, c.kept.yaw) << c.name;
    EXPECT_EQ(s.pitch, c.kept.pitch) << c.name;
    EXPECT_EQ(s.fov, c.kept.fov) << c.name;
  }
}

class TourStep : public ::testing::Test {
 protected:
  ViewGeometry g = Window(800, 400);
  ViewLimits limits;
  Bounce bounce;
  void SetUp() override {
    limits.pan = {-60, 60};
    limits.tilt = {-30, 30};
  }
};

TEST_F(TourStep, AcceptsStepsThatKeepTheWindowInside) {
  const ViewAngles s = LimitStepToTour(g, {0, 0, 40}, {1, 1, -1}, limits, bounce);
  EXPECT_EQ(s.yaw, 1);
  EXPECT_EQ(s.pitch, 1);
  EXPECT_EQ(s.fov, -1);
  EXPECT_EQ(bounce.pan, 0);
}

TEST_F(TourStep, BlocksAStepPastTheLimitAndTakesTheOtherWay) {
  // fov 40 in an 800x400 window spans 72 degrees across: at yaw 23.5 the right edge is at 59.5.
  const ViewAngles view{23.5, 0, 40};
  ViewAngles s = LimitStepToTour(g, view, {2, 0, 0}, limits, bounce);
  EXPECT_EQ(s.yaw, 0);
  s = LimitStepToTour(g, view, {-1, 0, 0}, limits, bounce);
  EXPECT_EQ(s.yaw, -1);
  EXPECT_EQ(bounce.pan, 0);
  // A remembered bounce blocks its direction even inside the limits.
  bounce.pan = 1;
  s = LimitStepToTour(g, {0, 0, 40}, {1, 0, 0}, limits, bounce);
  EXPECT_EQ(s.yaw, 0);
  // Zooming out at the edge is refused too.
  s = LimitStepToTour(g, view, {0, 0, 5}, limits, bounce);
  EXPECT_EQ(s.fov, 0);
}

TEST_F(TourStep, TiltIsHeldByTheTopAndBottomRows) {
  // The bottom edge is 20 degrees below the centre, so pitch 9 + 2 crosses the tilt maximum 30.
  ViewAngles s = LimitStepToTour(g, {0, 9, 40}, {0, 2, 0}, limits, bounce);
  EXPECT_EQ(s.pitch, 0);
  s = LimitStepToTour(g, {0, 9, 40}, {0, 0.5, 0}, limits, bounce);
  EXPECT_EQ(s.pitch, 0.5);
  s = LimitStepToTour(g, {0, 9, 40}, {0, -2, 0}, limits, bounce);
  EXPECT_EQ(s.pitch, -2);
}

TEST_F(TourStep, AfterResetEverySamplePointIsInside) {
  limits.Reset();
  const ViewAngles s = LimitStepToTour(g, {100, 50, 60}, {3, 3, 3}, limits, bounce);
  EXPECT_EQ(s.yaw, 3);
  EXPECT_EQ(s.pitch, 3);
  EXPECT_EQ(s.fov, 3);
}

TEST_F(TourStep, ZeroViewportTestsNothing) {
  const ViewAngles s = LimitStepToTour(ViewGeometry{}, {0, 0, 40}, {50, 50, 5}, limits, bounce);
  EXPECT_EQ(s.yaw, 50);
}

}  // namespace
