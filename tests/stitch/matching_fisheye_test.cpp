// The maps between the fisheye image and the equirectangular detection image.
#include <gtest/gtest.h>

#include <cmath>

#include "stitch/matching/FisheyeFeatureTransform.h"

namespace {

TEST(MatchingFisheye, MapsInvertEachOther) {
  const float d = 300.f;  // pixels per radian
  float x = 1, y = 1;
  equirectFromFisheye(0, 0, x, y, d);
  EXPECT_EQ(x, 0.f);
  EXPECT_EQ(y, 0.f);
  for (float ex : {-450.f, -200.f, 0.f, 37.f, 300.f, 460.f}) {
    for (float ey : {-400.f, -50.f, 0.f, 120.f, 440.f}) {
      if (std::hypot(ex, ey) > 1.5f * d) continue;  // within 90 degrees of the axis
      float u, v, bx, by;
      fisheyeFromEquirect(ex, ey, u, v, d);
      equirectFromFisheye(u, v, bx, by, d);
      EXPECT_NEAR(bx, ex, 2e-3f * d) << ex << "," << ey;
      EXPECT_NEAR(by, ey, 2e-3f * d) << ex << "," << ey;
      if (ey != 0) {
        EXPECT_EQ(v > 0, ey > 0);  // the y axis keeps its sign
      }
    }
  }
}

TEST(MatchingFisheye, CornerOfAHalfSphereViewLooksStraightUp) {
  // 180 degrees over a square W: pixel (0, 0) looks up, into the fisheye at (W/2, 0).
  double u, v;
  FisheyeFeatureTransform::ToFisheye(0, 0, u, v, 180.f, 400, 400);
  EXPECT_NEAR(u, 200.0, 0.05);
  EXPECT_NEAR(v, 0.0, 0.05);
  FisheyeFeatureTransform::ToFisheye(200, 200, u, v, 180.f, 400, 400);
  EXPECT_NEAR(u, 200.0, 1e-3);
  EXPECT_NEAR(v, 200.0, 1e-3);
  double x, y;
  FisheyeFeatureTransform::ToFisheye(250, 170, u, v, 150.f, 400, 300);
  FisheyeFeatureTransform::ToEquirect(u, v, x, y, 150.f, 400, 300);
  EXPECT_NEAR(x, 250.0, 0.01);
  EXPECT_NEAR(y, 170.0, 0.01);
}

}  // namespace
