/*
 * Checks computed panorama sizes against plain lens geometry. Each case places photos by yaw and
 * pitch, sizesOf gathers them into a panorama, and the results are compared, within a few pixels,
 * with angles multiplied by the sphere's pixels per degree.
 */
#include "stitch/PanoramaSizes.h"

#include "panodata/Panorama.h"
#include "panodata/SrcPanoImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using ZerivBase::SrcPanoImage;

constexpr int kW = 800, kH = 600;
constexpr double kHfov = 40, kDeg = M_PI / 180;
// Half the width over the tangent of half the field: 400 / tan(20 degrees) is about 1099 pixels.
const double kFocal = kW / 2.0 / std::tan(kHfov / 2 * kDeg);

SrcPanoImage photo(double yaw, double pitch) {
  SrcPanoImage img;
  img.setFilename("photo.jpg");
  img.setSize(vigra::Size2D(kW, kH));
  img.setProjection(0);
  img.setHFOV(kHfov);
  img.setYaw(yaw);
  img.setPitch(pitch);
  return img;
}

PanoramaSizes sizesOf(const std::vector<SrcPanoImage>& photos) {
  ZerivBase::Panorama pano;
  for (const SrcPanoImage& p : photos) pano.appendImage(p);
  return ComputePanoramaSizes(pano);
}

TEST(PanoramaSizes, FullSphereAtThePhotosResolutionAndWhatTheyFill) {
  // One pixel per photo pixel at the centre: the sphere is 2 pi f around.
  const int full = 2 * static_cast<int>(std::lround(M_PI * kFocal));
  // With full = 6906 this is about 19.18, so a photo 40 degrees wide fills about 767 pixels.
  const double px = full / 360.0;  // panorama pixels per degree
  const double halfUp = std::atan(kH / 2.0 / kFocal) / kDeg;
  // A corner lies 500 pixels from the centre, about 24.5 degrees off the axis. A photo aimed at
  // the zenith surrounds the pole, so its content spans the full width and reaches down to that
  // angle.
  const double cornerFromAxis = std::atan(std::hypot(kW / 2.0, kH / 2.0) / kFocal) / kDeg;
  struct Case {
    const char* name;
    std::vector<SrcPanoImage> photos;
    double width, height;  // expected content, panorama pixels
    bool partial;          // a save is cut to the photos by default
  } cases[] = {
      {"one photo", {photo(10, 0)}, kHfov * px, 2 * halfUp * px, true},
      {"one photo across the 180-degree seam", {photo(180, 0)}, kHfov * px, 2 * halfUp * px, true},
      {"a row across the seam", {photo(150, 0), photo(175, 0), photo(-160, 0)}, (50 + kHfov) * px, 2 * halfUp * px,
       true},
      {"a ring", {photo(0, 0), photo(35, 0), photo(70, 0), photo(105, 0), photo(140, 0), photo(175, 0),
                  photo(-150, 0), photo(-115, 0), photo(-80, 0), photo(-45, 0), photo(-10, 0)},
       double(full), 2 * halfUp * px, false},
      {"looking straight up", {photo(0, 90)}, double(full), cornerFromAxis * px, false},
  };
  for (const Case& c : cases) {
    const PanoramaSizes s = sizesOf(c.photos);
    EXPECT_NEAR(full, s.fullWidth, 2) << c.name;
    EXPECT_EQ(s.fullWidth, 2 * s.fullHeight) << c.name;
    EXPECT_NEAR(c.width, s.contentWidth, 3) << c.name;
    EXPECT_NEAR(c.height, s.contentHeight, 3) << c.name;
    EXPECT_EQ(c.partial, IsPartialPanorama(s)) << c.name;
  }
  // Without photos there is no focal length to derive a scale from; the sizes must come out as 0.
  const PanoramaSizes none = sizesOf({});
  EXPECT_EQ(0, none.fullWidth);
  EXPECT_EQ(0, none.contentWidth);
}

}  // namespace
