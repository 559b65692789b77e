/*
 * Checks how the vertical field of view and the pixel height depend on each other through
 * projection, width and horizontal view. The height is the stored value and the vertical view is
 * computed from it, so setting a view means rounding to whole pixels. The tests set up a panorama
 * without keeping the view, change one quantity, and compare the resulting height, view or region
 * with values worked out by hand.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "panodata/PanoramaOptions.h"

using ZerivBase::PanoramaOptions;

namespace {

// Builds on the default projection 2. Passing false keeps the earlier steps from rescaling the
// height, which is set explicitly at the end.
PanoramaOptions equirect(double hfov, unsigned width, unsigned height) {
  PanoramaOptions o;
  o.setHorizontalFov(hfov, false);
  o.setWidth(width, false);
  o.setHeight(height);
  return o;
}

}  // namespace

TEST(PanoramaOptionsVfov, VerticalViewFollowsProjectionAndSize) {
  struct Case {
    const char* name;
    int projection;
    double hfov;
    unsigned width, height;
    double vfov;
  };
  // A 90 degree view across 2000 px gives a focal length of 1000 px, since tan 45 is 1. Half the
  // height is 500 px, so the angle is about 53.13 degrees.
  const double wide = 2.0 * std::atan(500.0 / 1000.0) * 180.0 / M_PI;  // 1000 px high at f = 1000 px
  const Case cases[] = {
      {"full sphere", 2, 360, 4000, 2000, 180},
      {"equirect half height", 2, 360, 4000, 1000, 90},
      {"equirect narrow", 2, 90, 1000, 500, 45},
      {"rectilinear square", 0, 90, 1000, 1000, 90},
      {"rectilinear wide", 0, 90, 2000, 1000, wide},
      {"cylindrical", 1, 180, 1800, 600, 2 * std::atan(300 / (1800 / M_PI)) * 180 / M_PI},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanoramaOptions o;
    o.setHorizontalFov(c.hfov, false);
    o.setProjection(c.projection);
    // Set again so that the case's view holds after the projection change. The size follows last,
    // because changing the projection can rederive the height.
    o.setHorizontalFov(c.hfov, false);
    o.setWidth(c.width, false);
    o.setHeight(c.height);
    EXPECT_NEAR(o.getVerticalFov(), c.vfov, 1e-6);
  }
}

TEST(PanoramaOptionsVfov, DefaultsDescribeTheWholeSphere) {
  PanoramaOptions o;
  EXPECT_NEAR(o.getVerticalFov(), 180.0, 1e-9);
  EXPECT_EQ(o.height, 2000u);
  o.setHorizontalFov(360, true);
  o.setProjection(2);
  // At 360 px for 360 degrees one pixel is one degree, so 180 rows again span the sphere.
  o.setWidth(360, true);
  o.setHeight(180);
  EXPECT_EQ(o.width, 360u);
  EXPECT_EQ(o.height, 180u);
  EXPECT_NEAR(o.getVerticalFov(), 180.0, 1e-9);
}

TEST(PanoramaOptionsVfov, SetVerticalFovSetsTheHeight) {
  PanoramaOptions o = equirect(360, 4000, 2000);
  // 4000 px for 360 degrees is 11.11 px per degree, so 90 degrees need 1000 rows and the minimum
  // of one degree gives 11.
  o.setVerticalFov(90);
  EXPECT_EQ(o.height, 1000u);
  EXPECT_EQ(o.outputRegion, vigra::Rect2D(0, 0, 4000, 1000));
  o.setVerticalFov(500);  // beyond the pole: the maximum
  EXPECT_EQ(o.height, 2000u);
  o.setVerticalFov(0);  // one degree
  EXPECT_EQ(o.height, 11u);
  // Not a number fails every ordered comparison and cannot be limited to a range, so the call must
  // leave the height alone.
  o.setVerticalFov(std::nan(""));
  EXPECT_EQ(o.height, 11u);
}

TEST(PanoramaOptionsVfov, PartialRegionMovesByHalfTheChange) {
  PanoramaOptions o = equirect(360, 4000, 2000);
  o.setOutputRegion(vigra::Rect2D(100, 500, 3900, 1500));
  o.setVerticalFov(90);  // height 2000 -> 1000: top and bottom move by -500
  EXPECT_EQ(o.height, 1000u);
  EXPECT_EQ(o.outputRegion, vigra::Rect2D(100, 0, 3900, 1000));
}

TEST(PanoramaOptionsVfov, NonConvertibleProjectionKeepsTheHeight) {
  PanoramaOptions o;
  o.setProjection(3);  // fisheye
  o.setHorizontalFov(180, false);
  o.setHeight(1234);
  o.setVerticalFov(60);
  EXPECT_EQ(o.height, 1234u);
  // Projection 3 has no conversion between view and pixels, so there is no vertical view to
  // preserve.
  o.setHorizontalFov(90, true);  // keepView does not count here
  EXPECT_EQ(o.height, 1234u);
}

TEST(PanoramaOptionsVfov, HorizontalFovKeepsTheVerticalView) {
  PanoramaOptions kept = equirect(360, 4000, 1000);  // 90 degrees high
  kept.setHorizontalFov(180, true);
  // Halving the horizontal view doubles the pixels per degree, so 90 degrees now take 2000 rows.
  // The wide tolerance leaves room for rounding to whole rows.
  EXPECT_NEAR(kept.getVerticalFov(), 90.0, 0.05);
  EXPECT_EQ(kept.height, 2000u);

  PanoramaOptions plain = equirect(360, 4000, 1000);
  plain.setHorizontalFov(180, false);
  // Without keeping the view the 1000 rows stay and cover only half the angle, 45 degrees.
  EXPECT_EQ(plain.height, 1000u);
  EXPECT_NEAR(plain.getVerticalFov(), 45.0, 1e-6);

  // A vertical view that no longer fits is limited to the maximum.
  PanoramaOptions tall = equirect(360, 4000, 2000);
  tall.setHorizontalFov(90, true);
  EXPECT_EQ(tall.height, 4000u * 2);  // 180 degrees at 1000 px per 90 degrees
}

TEST(PanoramaOptionsVfov, WidthWithKeepViewLimitsTheVerticalView) {
  PanoramaOptions o = equirect(360, 4000, 3000);  // 270 degrees, beyond the sphere
  // The width is unchanged, yet the call still limits 270 degrees to 180 and so cuts 3000 rows to
  // 2000.
  o.setWidth(4000, true);
  EXPECT_EQ(o.height, 2000u);
  EXPECT_NEAR(o.getVerticalFov(), 180.0, 1e-6);

  PanoramaOptions fits = equirect(360, 4000, 1000);
  fits.setWidth(2000, true);
  EXPECT_EQ(fits.height, 500u);
}

TEST(PanoramaOptionsVfov, ProjectionChangeRederivesTheHeight) {
  PanoramaOptions o = equirect(360, 4000, 3000);
  // Projection 2 has no parameters, so the empty list is a valid one and the call rederives the
  // height, again limiting 270 degrees to 180.
  o.setProjectionParameters({});
  EXPECT_EQ(o.height, 2000u);

  PanoramaOptions albers;
  albers.setHorizontalFov(120, false);
  albers.setProjection(10);  // not convertible: the height stays
  EXPECT_EQ(albers.height, 2000u);
  EXPECT_EQ(albers.projectionParameters.size(), 2u);
}
