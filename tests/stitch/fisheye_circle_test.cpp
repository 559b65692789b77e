/*
 * Draws pictures whose circle is known in advance, runs the finder over them and compares the
 * centre, radius, crop and type it reports with the numbers used for drawing. The drawing helpers
 * return tightly packed 24-bit pixels, which go to the finder as a raw pointer next to the
 * picture's size. Most tests go through the full run; others call the type decision or a single
 * pruning pass directly. The type numbers 0, 2, 3 and 5 recur throughout: 2 is handled as a
 * circular picture, 5 as a drum, while 0 and 3 crop the whole frame.
 */
#include "stitch/lens/FisheyeCircleFinder.h"
#include "stitch/lens/ImageTypeCode.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Pixels lie row by row, three bytes each, without padding at the row ends. The position passed to
// set is not checked, so callers must stay within w and h.
struct Rgb {
  int w, h;
  std::vector<unsigned char> px;
  Rgb(int width, int height, unsigned char v = 0) : w(width), h(height), px(std::size_t(width) * height * 3, v) {}
  void set(int x, int y, int v) {
    // Noise and texture can leave the byte range, and a bare cast would wrap: 260 would turn into
    // 4, a dark speck in a bright area.
    v = std::max(0, std::min(255, v));
    unsigned char* p = &px[3 * (std::size_t(y) * w + x)];
    p[0] = p[1] = p[2] = static_cast<unsigned char>(v);
  }
};

// A bright disc on black, optionally with noise, vignetting and a bright sky cut at the top.
Rgb disc(int w, int h, double cx, double cy, double r, bool harsh) {
  Rgb img(w, h);
  // The fixed seed repeats the same noise on every run, so a failure can be reproduced.
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, 1.5);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      double v = 0;
      // The harsh disc falls from 220 in the centre to 220 * 0.55 = 121 at its rim, which leaves
      // the edge less contrast than the flat 230.
      if (d <= r) v = harsh ? 220 * (1 - 0.45 * (d / r) * (d / r)) : 230;
      if (harsh) {
        if (y < 40 && d <= r) v = 255;
        // The offset of 8 also lifts the surroundings, so the black around a harsh disc is not
        // zero.
        v += noise(rng) + 8;
      }
      img.set(x, y, static_cast<int>(v));
    }
  return img;
}

// The test framework builds a new fixture for each test, so wxWidgets logging is silenced exactly
// while a test runs.
class Quiet : public ::testing::Test {
 protected:
  wxLogNull noLog;
};

using FisheyeCircle = Quiet;

TEST_F(FisheyeCircle, FindsDiscWithinTwoPixels) {
  for (bool harsh : {false, true}) {
    // With centre row 800 and radius 900 the disc would span rows -100 to 1700. The frame cuts it
    // at top and bottom, and only the arcs at the sides show the circle.
    const Rgb img = disc(2000, 1600, 1000, 800, 900, harsh);
    FisheyeCircleFinder finder(img.w, img.h);
    finder.Run(img.px.data(), 24, 180, 180, ImageType::CircularFisheye);
    EXPECT_NEAR(1000, finder.centreX(), 2) << harsh;
    EXPECT_NEAR(800, finder.centreY(), 2) << harsh;
    EXPECT_NEAR(900, finder.radius(), 2) << harsh;
    const CropBlock cb = finder.GetCropRecord();
    EXPECT_EQ(2000, cb.imageWidth);
    EXPECT_LE(cb.cropHeight, 1600);
  }
}

// A lens's soft dark rim: the picture is whole up to `whole` pixels from the centre and falls
// to the frame's black over `rim` more; a sky brighter at the top, a ground that darkens.
Rgb softRim(int w, int h, double cx, double cy, double whole, double rim, double vignette) {
  Rgb img(w, h);
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0, 1.5);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Distances are taken from pixel centres, so a circle around w / 2 is symmetric: at width
      // 1280, columns 639 and 640 both lie 0.5 from the middle.
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      double v = (y < cy ? 210 : 120) * (1 - vignette * (d / whole) * (d / whole)) + 10 * std::sin(x * 0.3);
      // Half a cosine wave fades the rim: with whole 470 and rim 8 the factor is 0.5 at distance
      // 474 and 0 from 478 on. The cut-off is needed because the cosine would rise again beyond
      // the rim.
      if (d > whole) v *= d >= whole + rim ? 0 : 0.5 * (1 + std::cos(3.14159265358979 * (d - whole) / rim));
      img.set(x, y, static_cast<int>(std::lround(v + noise(rng) + 4)));
    }
  return img;
}

// The circle ends where the picture does, not at the foot of the rim where the edges lie.
TEST_F(FisheyeCircle, EndsWhereTheRimStarts) {
  struct Case { const char* name; int w, h; double whole, rim, vignette; } cases[] = {
      {"rim of 8, no falloff", 1280, 960, 470, 8, 0},
      {"rim of 8, lens falloff", 1280, 960, 470, 8, 0.35},
      {"rim of 14", 1280, 960, 450, 14, 0.2},
      {"rim of 3", 1000, 1000, 480, 3, 0.2},
      {"hard edge", 1000, 800, 380, 0.01, 0.2},
  };
  for (const auto& c : cases) {
    const Rgb img = softRim(c.w, c.h, c.w / 2.0, c.h / 2.0, c.whole, c.rim, c.vignette);
    FisheyeCircleFinder finder(img.w, img.h);
    finder.Run(img.px.data(), 24, 180, 180, ImageType::CircularFisheye);
    EXPECT_NEAR(c.w / 2.0, finder.centreX(), 1) << c.name;
    EXPECT_NEAR(c.h / 2.0, finder.centreY(), 1) << c.name;
    // The tolerance is one-sided. For a whole of 470 the radius may be 467 to 470, since anything
    // larger would take in darkened rim pixels.
    EXPECT_LE(finder.radius(), c.whole) << c.name;
    EXPECT_GE(finder.radius(), c.whole - 3) << c.name;
    // The crop holds the circle that is used.
    EXPECT_EQ(2 * int(finder.radius()), finder.GetCropRecord().cropWidth) << c.name;
  }
}

TEST_F(FisheyeCircle, ClassifiesByBorders) {
  // The pairs pin the limits: a bright landscape changes from 0 to 3 at exactly 80 degrees, while
  // a bright portrait is still 3 at 100 and 5 at 110. Dark columns alone mean 5 in landscape but 2
  // in portrait.
  struct Case { const char* name; int w, h; bool darkRows, darkCols; double hfov; int type; } cases[] = {
      {"dark rows and columns, landscape", 300, 200, true, true, 50, 2},
      {"dark side columns, landscape", 300, 200, false, true, 50, 5},
      {"bright, landscape, 79", 300, 200, false, false, 79.9, 0},
      {"bright, landscape, exactly 80", 300, 200, false, false, 80, 3},
      {"bright, landscape, 110", 300, 200, false, false, 110, 3},
      {"bright, portrait, 110", 200, 300, false, false, 110, 5},
      {"bright, portrait, exactly 100", 200, 300, false, false, 100, 3},
      {"dark columns, portrait", 200, 300, false, true, 50, 2},
  };
  for (const auto& c : cases) {
    Rgb img(c.w, c.h, 200);
    // Rows 1 and h - 1 are darkened while row 0 stays at 200; these two lines, and the matching
    // columns below, must be enough for the decision.
    for (int x = 0; x < c.w; ++x)
      for (int y : {1, c.h - 1})
        if (c.darkRows) img.set(x, y, 5);
    for (int y = 0; y < c.h; ++y)
      for (int x : {1, c.w - 1})
        if (c.darkCols) img.set(x, y, 5);
    FisheyeCircleFinder finder(c.w, c.h);
    EXPECT_EQ(c.type, finder.ClassifyImageType(img.px.data(), c.hfov)) << c.name;
  }
}

TEST_F(FisheyeCircle, TinyOrMissingImagesAreNormal) {
  Rgb img(1, 1, 0);
  FisheyeCircleFinder tiny(1, 1);
  EXPECT_EQ(0, tiny.ClassifyImageType(img.px.data(), 180));
  FisheyeCircleFinder missing(400, 300);
  missing.Run(nullptr, 24, 180, 180, -1);
  EXPECT_EQ(0, missing.type());
  FisheyeCircleFinder circular(400, 300);
  circular.Run(nullptr, 24, 180, 180, ImageType::CircularFisheye);  // no pixels: no scan
  // Without a scan the circle is the default one: the middle of the frame, with half the shorter
  // side as radius, here 300 / 2 = 150.
  EXPECT_EQ(200, circular.centreX());
  EXPECT_EQ(150, circular.radius());
}

TEST_F(FisheyeCircle, PruningRemovesTwoPercentPerPass) {
  // Two percent of 100 is 2, but of 98 it is 1.96, which drops one point. So 100 points need one
  // pass to 98 and 18 more to 80, and 81 points need a single pass.
  struct Case { int points, passesToEighty; } cases[] = {{100, 19}, {81, 1}};
  for (const auto& c : cases) {
    FisheyeCircleFinder finder(1000, 1000);
    std::vector<FisheyeCircleFinder::EdgePoint> pts;
    for (int i = 0; i < c.points; ++i) {
      const double a = 2 * M_PI * i / c.points;
      // The shift of 0 to 2 pixels in x keeps the points from all lying equally far from the
      // centre.
      pts.push_back({500 + static_cast<int>(300 * std::cos(a) + (i % 3)), 500 + static_cast<int>(300 * std::sin(a))});
    }
    finder.setEdgePoints(pts);
    finder.setCircle(500, 500, 0);
    int passes = 0;
    std::size_t before = pts.size();
    while (finder.edgePoints().size() > 80) {
      finder.PrunePass(2);
      const std::size_t dropped = before - finder.edgePoints().size();
      EXPECT_EQ(passes == 0 && c.points == 100 ? 2u : 1u, dropped);
      before = finder.edgePoints().size();
      ++passes;
    }
    EXPECT_EQ(c.passesToEighty, passes) << c.points;
    EXPECT_EQ(80u, finder.edgePoints().size());
  }
}

TEST_F(FisheyeCircle, DrumAndRecentringRules) {
  // A rejected drum circle falls back to the middle of the frame with half the width, 1500, as
  // radius; a reset circular one takes half the height, 1000. The last two cases differ only in
  // the 4 pixels down, which alone decide between keeping and resetting.
  struct Case { const char* name; int type, cx, cy; double r; int wantX, wantY; double wantR; } cases[] = {
      {"drum, diameter = height: rejected", 5, 1500, 1000, 1000, 1500, 1000, 1500},
      {"drum, diameter 3600: rejected", 5, 1500, 1000, 1800, 1500, 1000, 1500},
      {"drum, diameter 2500: kept", 5, 1500, 1000, 1250, 1500, 1000, 1250},
      {"circular, 60 px right: kept", 2, 1560, 1000, 900, 1560, 1000, 900},
      {"circular, 60 right 4 down: reset", 2, 1560, 1004, 900, 1500, 1000, 1000},
  };
  for (const auto& c : cases) {
    // A disc drawn where the case wants the circle, so the search finds it there.
    const Rgb img = disc(3000, 2000, c.cx, c.cy, c.r, false);
    FisheyeCircleFinder finder(3000, 2000);
    finder.Run(img.px.data(), 24, 180, 120, c.type);
    EXPECT_NEAR(c.wantX, finder.centreX(), 2) << c.name;
    EXPECT_NEAR(c.wantY, finder.centreY(), 2) << c.name;
    EXPECT_NEAR(c.wantR, finder.radius(), 2) << c.name;
  }
}

TEST_F(FisheyeCircle, NormalAndFullFrameCropTheWholeImage) {
  Rgb img(400, 300, 128);
  for (int type : {0, 3}) {
    FisheyeCircleFinder finder(400, 300);
    finder.Run(img.px.data(), 24, 50, 40, type);
    EXPECT_EQ(0, finder.left());
    // Right and bottom are exclusive: 400 - 0 is the crop width itself.
    EXPECT_EQ(400, finder.right());
    EXPECT_EQ(0, finder.top());
    EXPECT_EQ(300, finder.bottom());
    const CropBlock cb = finder.GetCropRecord();
    EXPECT_EQ(400, cb.cropWidth);
    EXPECT_EQ(300, cb.cropHeight);
    EXPECT_EQ(0.0, cb.circleRadius);
  }
}

TEST_F(FisheyeCircle, RoofsPhotoIsNotFisheye) {
  // The initializer must outlive all image work in this test, and the handlers must be registered
  // before the JPEG is loaded.
  wxInitializer init;
  wxInitAllImageHandlers();
  wxImage photo(VELMORA_TEST_DATA "/photos/pairs/roofs1.jpg");
  ASSERT_TRUE(photo.IsOk());
  FisheyeCircleFinder finder(photo.GetWidth(), photo.GetHeight());
  EXPECT_EQ(0, finder.ClassifyImageType(photo.GetData(), 50));
}

}  // namespace
