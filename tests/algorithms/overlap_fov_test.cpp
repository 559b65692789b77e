/*
 * Checks the field of view worked out from the part of the panorama that the photos cover. Most
 * tests pass in a made-up coverage, a mask painted from boxes, so that the expected angles follow
 * from pixel numbers alone; the last one uses the built-in geometric coverage. Where nothing is
 * covered, the panorama's own view is expected.
 */
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "algorithms/overlap/PanoramaFieldOfView.h"
#include "panodata/Panorama.h"

namespace {

using namespace ZerivBase;

struct Box {
  int left, top, right, bottom;  // inclusive
};

// The boxes are captured by value, so the returned function does not depend on the caller's list.
// It ignores the panorama and image set it is given. Boxes must lie inside the mask, as no bounds
// are checked.
PanoramaCoverage covering(const std::vector<Box>& boxes) {
  return [boxes](const PanoramaData&, const UIntSet&) {
    CoverageMask mask(coverageWidth, coverageHeight, static_cast<unsigned char>(0));
    for (const Box& b : boxes)
      for (int y = b.top; y <= b.bottom; ++y)
        for (int x = b.left; x <= b.right; ++x) mask(x, y) = 255;
    return mask;
  };
}

Panorama onePhoto() {
  Panorama pano;
  SrcPanoImage img;
  img.setSize(vigra::Size2D(400, 300));
  pano.appendImage(img);
  return pano;
}

TEST(PanoramaFieldOfView, FromTheCoveredPixels) {
  // The expected angles are twice the distance from column 180 and row 90 to the farthest covered
  // one. Columns 100 to 259 reach 80 away, giving 160; columns 0 to 9 reach 180 away, giving 360.
  struct Case {
    const char* name;
    std::vector<Box> covered;
    double h, v;
  } cases[] = {
      {"everything", {{0, 0, 359, 179}}, 360, 180},
      {"columns 100 .. 259", {{100, 80, 259, 99}}, 160, 20},
      {"the centre pixel", {{180, 90, 180, 90}}, 0, 0},
      {"columns 0 .. 9, not centred", {{0, 90, 9, 90}}, 360, 0},
  };
  for (const Case& c : cases) {
    Panorama pano = onePhoto();
    const auto fov = calcPanoramaFieldOfView(pano, covering(c.covered));
    EXPECT_EQ(fov.first, c.h) << c.name;
    EXPECT_EQ(fov.second, c.v) << c.name;
  }
}

TEST(PanoramaFieldOfView, OwnViewWhenNothingIsCovered) {
  Panorama pano = onePhoto();
  PanoramaOptions options = pano.outputOptions();
  options.setHorizontalFov(200, false);
  options.setWidth(2000, false);
  options.setHeight(1000);
  pano.assignOutputOptions(options);
  const auto fov = calcPanoramaFieldOfView(pano, covering({}));
  EXPECT_EQ(fov.first, 200);
  EXPECT_NEAR(fov.second, 100, 1e-6);  // 0.1 degree per pixel

  Panorama empty;
  const auto own = calcPanoramaFieldOfView(empty);
  EXPECT_EQ(own.first, 360);
  EXPECT_NEAR(own.second, 180, 1e-6);
}

TEST(PanoramaFieldOfView, GeometricCoverageOfOnePhoto) {
  // A 90-degree rectilinear photo at yaw 0 covers columns 135 .. 224.
  Panorama pano;
  SrcPanoImage img;
  img.setSize(vigra::Size2D(400, 400));
  img.setHFOV(90);
  pano.appendImage(img);
  const auto fov = calcPanoramaFieldOfView(pano);
  EXPECT_NEAR(fov.first, 90, 2);
  EXPECT_NEAR(fov.second, 90, 2);
}

}  // namespace
