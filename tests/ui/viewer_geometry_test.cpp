#include <gtest/gtest.h>

#include <cmath>

#include "ui/viewer/ViewGeometry.h"
#include "ui/viewer/ViewMatrix.h"

namespace {

double Deg(double r) {
  return r * 180 / M_PI;
}

// Where the ray through a window point meets the sphere as it is drawn, found independently of
// ScreenToYawPitch: un-project through gluPerspective, invert the model-view M * Ry(180), and
// read the image angles off the sphere's vertex formula (column angle from the left edge in
// (-180, 180], row angle from the top).
ViewAngles DrawnDirection(const ViewGeometry& g, const ViewAngles& v, double x, double y) {
  const double t = std::tan(v.fov / 2 * M_PI / 180);
  const double e[3] = {(x / g.width - 0.5) * 2 * g.aspect * t, -(y / g.height - 0.5) * 2 * t, -1};
  const Matrix4f m = BuildViewMatrix(v.yaw, v.pitch);
  const double flip[3] = {-1, 1, -1};  // Ry(180)
  double d[3] = {0, 0, 0};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) d[j] += m[j * 4 + i] * flip[j] * e[i];
  const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double lat = std::asin(-d[1] / n), lon = std::atan2(d[2], d[0]);
  double column = Deg(lon) + 90;
  if (column > 180) column -= 360;
  return {column, Deg(lat) + 90, v.fov};
}

double AngleGap(double a, double b) {
  return std::abs(std::remainder(a - b, 360.0));
}

TEST(ScreenToYawPitch, MatchesTheDrawnSphereAcrossTheWindow) {
  ViewGeometry g;
  ASSERT_TRUE(g.Resize(800, 400));
  const ViewAngles views[] = {{0, 0, 50}, {30, 10, 50}, {275, -40, 90}, {359, 70, 30}, {-180, 5, 120}};
  for (const ViewAngles& v : views)
    for (double x : {0.0, 137.0, 400.0, 799.0})
      for (double y : {0.0, 91.0, 200.0, 399.0}) {
        const ViewAngles r = *ScreenToYawPitch(g, v, x, y, {});
        const ViewAngles d = DrawnDirection(g, v, x, y);
        EXPECT_LT(AngleGap(r.yaw, d.yaw), 1e-4) << v.yaw << "/" << v.pitch << " at " << x << "," << y;
        EXPECT_NEAR(r.pitch, d.pitch, 1e-4) << v.yaw << "/" << v.pitch << " at " << x << "," << y;
        EXPECT_EQ(r.fov, v.fov);
      }
}

TEST(ScreenToYawPitch, CentreIsTheViewShiftedToImageAngles) {
  ViewGeometry g;
  ASSERT_TRUE(g.Resize(640, 480));
  struct Case {
    ViewAngles view;
    double yaw, pitch;
  } cases[] = {{{0, 0, 50}, 180, 90}, {{30, 10, 50}, -150, 100}, {{200, -30, 70}, 20, 60}, {{180, 0, 50}, 0, 90}};
  for (const Case& c : cases) {
    const ViewAngles r = *ScreenToYawPitch(g, c.view, 320, 240, {});
    EXPECT_LT(AngleGap(r.yaw, c.yaw), 1e-9) << c.view.yaw;
    EXPECT_NEAR(r.pitch, c.pitch, 1e-9) << c.view.yaw;
    EXPECT_GT(r.yaw, -180);
    EXPECT_LE(r.yaw, 180);
  }
  // Right of the centre lies at larger columns, below it at larger rows.
  const ViewAngles c = *ScreenToYawPitch(g, {30, 0, 50}, 320, 240, {});
  const ViewAngles right = *ScreenToYawPitch(g, {30, 0, 50}, 420, 240, {});
  const ViewAngles below = *ScreenToYawPitch(g, {30, 0, 50}, 320, 340, {});
  EXPECT_GT(right.yaw, c.yaw);
  EXPECT_GT(below.pitch, c.pitch);
  // An offset is added to the view, wrapping the yaw.
  const ViewAngles off = *ScreenToYawPitch(g, {350, 0, 50}, 320, 240, {20, 5, 0});
  EXPECT_LT(AngleGap(off.yaw, 190), 1e-9);
  EXPECT_NEAR(off.pitch, 95, 1e-9);
}

TEST(ViewGeometry, ZeroSizeKeepsAspectOneAndGivesNoDirection) {
  ViewGeometry g;
  EXPECT_EQ(g.aspect, 1);
  EXPECT_FALSE(ScreenToYawPitch(g, {}, 10, 10, {}).has_value());
  EXPECT_FALSE(g.Resize(0, 300));
  EXPECT_EQ(g.aspect, 1);
  ASSERT_TRUE(g.Resize(800, 400));
  EXPECT_FALSE(g.Resize(800, 0));
  EXPECT_EQ(g.width, 800);
  EXPECT_EQ(g.height, 400);
  EXPECT_EQ(g.aspect, 2);
  EXPECT_TRUE(ScreenToYawPitch(g, {}, 10, 10, {}).has_value());
}

TEST(BuildViewMatrix, IsARotationThatLooksAlongPlusZAtZero) {
  const Matrix4f m = BuildViewMatrix(0, 0);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], i % 5 == 0 ? 1 : 0) << i;
  // Many small steps give the same matrix as one big one.
  const Matrix4f a = BuildViewMatrix(WrapYawOnce(359.5 + 1.25), 12.5);
  const Matrix4f b = BuildViewMatrix(0.75, 12.5);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 1e-6) << i;
}

}  // namespace
