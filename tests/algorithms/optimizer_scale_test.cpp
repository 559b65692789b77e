#include "algorithms/optimizer/ImageScale.h"

#include <cmath>

#include <gtest/gtest.h>

#include "optimizer_scene_test_support.h"
#include "panodata/Panorama.h"

namespace {

using namespace ZerivBase;
using namespace optimizer_scene;

// Photo pixels per panorama pixel at the centre of a rectilinear photo: the focal length in
// pixels times the panorama's angle per pixel.
double expectedScale(double hfov, const PanoramaOptions& o) {
  const double f = kWidth / 2.0 / std::tan(hfov / 2.0 * M_PI / 180.0);
  return f * (o.hfov / o.width) * M_PI / 180.0;
}

TEST(ImageScale, RectilinearPhotoInAnEquirectangularPanorama) {
  const PanoramaOptions o = sphere();
  for (double hfov : {40.0, 60.0, 90.0}) {
    SCOPED_TRACE(hfov);
    // The orientation does not count.
    EXPECT_NEAR(computeImageScale(rectilinearPhoto({95, -40, 30}, hfov), o), expectedScale(hfov, o), 1e-4);
  }
}

TEST(ImageScale, PanoramaTakesTheLargestScale) {
  Panorama pano;
  EXPECT_EQ(computePanoramaScale(pano), 1.0);
  pano.assignOutputOptions(sphere());
  pano.appendImage(rectilinearPhoto({0, 0, 0}, 90));
  pano.appendImage(rectilinearPhoto({50, 0, 0}, 40));
  pano.appendImage(rectilinearPhoto({-50, 0, 0}, 60));
  EXPECT_NEAR(computePanoramaScale(pano), expectedScale(40, sphere()), 1e-4);
}

}  // namespace
