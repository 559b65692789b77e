/*
 * Checks what a published tour derives from its panorama and settings: the box of angles the
 * photos cover, whether the pan, tilt and zoom limits were left open, the sizes of the tile
 * levels, and the script that carries the results to the viewer. Coverage is measured on small
 * synthetic spheres, black outside a lit box. The other tests feed plain numbers and compare exact
 * results, so a change of rounding or of the script's format shows here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "publish/CubeTiles.h"
#include "publish/Html5PublishParams.h"
#include "publish/TourDetail.h"

namespace {

// A 360 x 180 sphere (a pixel a degree) lit only inside the box, in the viewer's angles.
std::vector<unsigned char> litBox(double panLo, double panHi, double tiltLo, double tiltHi,
                                  bool darkColumn = false) {
  std::vector<unsigned char> px(360 * 180 * 3, 0);
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 360; ++x) {
      // Angles are taken at pixel centres: column 0 is pan -179.5, column 359 is 179.5, and row 0
      // is tilt -89.5, so tilt grows downwards.
      const double pan = x + 0.5 - 180, tilt = y + 0.5 - 90;
      // A low pan above the high one means a box across the seam: 150 to -150 lights columns 330
      // to 359 and 0 to 29.
      const bool inPan = panLo <= panHi ? pan >= panLo && pan <= panHi : pan >= panLo || pan <= panHi;
      if (inPan && tilt >= tiltLo && tilt <= tiltHi && !(darkColumn && x == 200))
        std::memset(&px[(y * 360 + x) * 3], 90, 3);
    }
  return px;
}

TEST(TourCoverage, TheBoxOfThePhotosInTheViewersAngles) {
  const struct {
    const char* name;
    double panLo, panHi, tiltLo, tiltHi;
    bool darkColumn;
    bool partial;
    double wantPanMin, wantPanMax, wantTiltMin, wantTiltMax;
  } cases[] = {
      {"a whole sphere", -180, 180, -90, 90, false, false, -180, 180, -90, 90},
      {"a ring", -180, 180, -40, 35, false, true, -180, 180, -40, 35},
      {"a grid in front", -60, 60, -30, 30, false, true, -60, 60, -30, 30},
      {"a grid across the seam", 150, -150, -10, 20, false, true, 150, -150, -10, 20},
      {"a dark column of the scene is no edge", -180, 180, -90, 90, true, false, -180, 180, -90, 90},
      {"near a pole counts as the pole", -180, 180, -89, 60, false, true, -180, 180, -90, 60},
  };
  for (const auto& c : cases) {
    const auto px = litBox(c.panLo, c.panHi, c.tiltLo, c.tiltHi, c.darkColumn);
    const tour_detail::Coverage got = tour_detail::coverageOf(px.data(), 360, 180);
    EXPECT_EQ(got.partial, c.partial) << c.name;
    EXPECT_NEAR(got.panMin, c.wantPanMin, 1) << c.name;
    EXPECT_NEAR(got.panMax, c.wantPanMax, 1) << c.name;
    EXPECT_NEAR(got.tiltMin, c.wantTiltMin, 1) << c.name;
    EXPECT_NEAR(got.tiltMax, c.wantTiltMax, 1) << c.name;
  }
}

TEST(TourCoverage, OnlyTheLimitsLeftOpenAreTakenFromThePhotos) {
  Html5PublishParams p;
  p.panRange = {-180, 0, 180};
  p.tiltRange = {-90, 0, 90};
  p.fovRange = {10, 70, 100};
  EXPECT_TRUE(tour_detail::panTiltLeftOpen(p));
  EXPECT_TRUE(tour_detail::zoomLeftOpen(p));
  // Tilt keeps its full range, so narrowing pan alone is enough to close the pair; for zoom,
  // raising the lower bound from 10 to 20 is.
  p.panRange = {-90, 0, 90};
  p.fovRange = {20, 70, 100};
  EXPECT_FALSE(tour_detail::panTiltLeftOpen(p));
  EXPECT_FALSE(tour_detail::zoomLeftOpen(p));
}

TEST(CubeTiles, LevelsReachThePanoramasOwnDetailAndStopAtThePhoneFaces) {
  // The finest face holds at its centre the sphere's pixels a degree: width / pi.
  EXPECT_EQ(cube_tiles::finestFace(16000), 5093);
  // Each level is half the one before, rounded up: 5093, 2547, 1274. The next, 637, is left out.
  EXPECT_EQ(cube_tiles::levels(5093), (std::vector<int>{5093, 2547, 1274}));
  // 4000 / pi is 1273.2, so the size is rounded up, not to the nearest.
  EXPECT_EQ(cube_tiles::finestFace(4000), 1274);
  EXPECT_EQ(cube_tiles::levels(1274), (std::vector<int>{1274}));
  EXPECT_EQ(cube_tiles::levels(2001), (std::vector<int>{2001, 1001}));
  // A sphere whose detail the phone faces already hold gets none.
  EXPECT_EQ(cube_tiles::finestFace(1500), 0);
  EXPECT_EQ(cube_tiles::finestFace(2000), 0);
  EXPECT_TRUE(cube_tiles::levels(0).empty());
}

TEST(TourDetailScript, NamesTheTilesTheBoxAndTheZoomBound) {
  tour_detail::Detail d;
  d.levels = {1274};
  d.tilePath = "VTscene/Pano/tiles";
  d.tileSize = 512;
  d.coverage.partial = true;
  d.coverage.panMin = -60.04;
  d.coverage.panMax = 60;
  d.coverage.tiltMin = -30;
  d.coverage.tiltMax = 30;
  d.limitZoom = true;
  // Angles are written with one decimal, so -60.04 becomes -60.0, and the keys stand in
  // alphabetical order whatever order the fields were set in.
  EXPECT_EQ(tour_detail::script(d),
            "var VTdetail={\"coverage\":{\"panMax\":60.0,\"panMin\":-60.0,\"tiltMax\":30.0,\"tiltMin\":-30.0},"
            "\"limitZoom\":true,\"tiles\":{\"ext\":\"jpg\",\"levels\":[1274],\"path\":\"VTscene/Pano/tiles\","
            "\"size\":512}};\n");
}

}  // namespace
