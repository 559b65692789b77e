/*
 * Pins how a panorama is turned about the vertical axis so that its covered columns end up in the
 * middle. Hand-made masks go straight to horizontalShift, or reach run() through a coverage
 * callback; the last test leaves the callback out and uses the built-in measurement. The shift is
 * subtracted from the yaws, so -30 adds 30 degrees. Where nothing can be measured, run() still
 * returns true and the yaws stay.
 */
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "algorithms/basic/CenterHorizontally.h"
#include "panodata/Panorama.h"

namespace {

using namespace ZerivBase;

// A coverage mask with the given column ranges (inclusive) covered in one row.
CoverageMask columns(const std::vector<std::pair<int, int>>& ranges) {
  CoverageMask mask(coverageWidth, coverageHeight, static_cast<unsigned char>(0));
  for (const auto& r : ranges)
    for (int x = r.first; x <= r.second; ++x) mask(x, 77) = 255;
  return mask;
}

// The callable holds its own copy of the mask, so a temporary may be passed in, but `asked` is
// kept as a bare pointer and must outlive it.
PanoramaCoverage fixed(const CoverageMask& mask, std::vector<UIntSet>* asked = nullptr) {
  return [mask, asked](const PanoramaData&, const UIntSet& images) {
    if (asked) asked->push_back(images);
    return mask;
  };
}

SrcPanoImage photo(double yaw) {
  SrcPanoImage img;
  img.setSize(vigra::Size2D(400, 300));
  img.setHFOV(50);
  img.setYaw(yaw);
  return img;
}

// The shift is the middle of the covered run minus 180, truncated, with the end one past the last
// column: 100 to 200 has its middle at 150, giving -30. Across the seam the run goes from 300 to
// 410, so 355 gives 175. A full circle yields -180, not the 0 that a run from 0 to 360 would give.
TEST(CenterHorizontally, ShiftFromTheSwitchList) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> covered;
    int shift;
  } cases[] = {
      {"one run", {{100, 199}}, -30},
      {"run across the seam", {{0, 49}, {300, 359}}, 175},
      {"full circle", {{0, 359}}, -180},
      {"last column only", {{359, 359}}, 179},
      {"truncated towards zero", {{100, 200}}, -29},
  };
  for (const Case& c : cases) {
    int shift = 12345;
    ASSERT_TRUE(CenterHorizontally::horizontalShift(columns(c.covered), shift)) << c.name;
    EXPECT_EQ(shift, c.shift) << c.name;
  }
  int untouched = 7;
  EXPECT_FALSE(CenterHorizontally::horizontalShift(columns({}), untouched));
  EXPECT_EQ(untouched, 7);
}

TEST(CenterHorizontally, NormalizedYaw) {
  // Subtracting 360 from 1e300 changes nothing after rounding, so a wrap by repeated subtraction
  // would never end.
  const double huge = 1e300;
  struct Case {
    double in, out;
  } cases[] = {{-180, 180}, {180, 180}, {540, 180}, {-540, 180}, {-190, 170}, {190, -170}, {0, 0}, {725, 5}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(normalizedYaw(c.in), c.out) << c.in;
  const double h = normalizedYaw(huge);
  EXPECT_GT(h, -180);
  EXPECT_LE(h, 180);
  EXPECT_EQ(normalizedYaw(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(normalizedYaw(NAN)));
}

TEST(CenterHorizontally, ShiftsEveryYawAndMeasuresOnlyUnlinkedActiveImages) {
  Panorama pano;
  pano.appendImage(photo(10));
  pano.appendImage(photo(100));
  pano.appendImage(photo(-170));
  pano.appendImage(photo(0));
  pano.linkYaw(0, 1);  // image 1 follows image 0
  pano.setImageActive(3, false);
  std::vector<UIntSet> asked;
  CenterHorizontally centring(pano, fixed(columns({{100, 199}}), &asked));  // P = -30
  EXPECT_TRUE(centring.run());
  EXPECT_TRUE(centring.succeeded());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (UIntSet{0, 2}));
  EXPECT_DOUBLE_EQ(pano.imageAt(0).getYaw(), 40);
  // Linking gives image 1 the yaw 10 of image 0; a second turn through the link would end at 70.
  EXPECT_DOUBLE_EQ(pano.imageAt(1).getYaw(), 40);
  EXPECT_DOUBLE_EQ(pano.imageAt(2).getYaw(), -140);
  EXPECT_DOUBLE_EQ(pano.imageAt(3).getYaw(), 30);  // inactive images turn too
}

TEST(CenterHorizontally, FullCoverTurnsByHalfACircle) {
  Panorama pano;
  pano.appendImage(photo(0));
  pano.appendImage(photo(-20));
  CenterHorizontally(pano, fixed(columns({{0, 359}}))).run();
  EXPECT_DOUBLE_EQ(pano.imageAt(0).getYaw(), 180);
  EXPECT_DOUBLE_EQ(pano.imageAt(1).getYaw(), 160);
}

TEST(CenterHorizontally, LeavesPanoramaAloneWhenItCannotMeasure) {
  struct Case {
    const char* name;
    bool translate, deactivate;
    CoverageMask mask;
  } cases[] = {
      {"translated", true, false, columns({{0, 10}})},
      {"no active image", false, true, columns({{0, 10}})},
      {"nothing covered", false, false, columns({})},
  };
  // Columns 0 to 10 would give a shift of -174, so a turn made by mistake would show in the yaw.
  for (const Case& c : cases) {
    Panorama pano;
    SrcPanoImage img = photo(33);
    if (c.translate) img.setX(0.5);
    pano.appendImage(img);
    if (c.deactivate) pano.setImageActive(0, false);
    CenterHorizontally centring(pano, fixed(c.mask));
    EXPECT_TRUE(centring.run()) << c.name;
    EXPECT_EQ(pano.imageAt(0).getYaw(), 33) << c.name;
  }
  Panorama empty;
  EXPECT_TRUE(CenterHorizontally(empty).run());
}

TEST(CenterHorizontally, GeometricCoverageCentresRealImages) {
  // Two 50-degree photos at yaw 100 and 140 cover about 75 .. 165 degrees.
  Panorama pano;
  pano.appendImage(photo(100));
  pano.appendImage(photo(140));
  CenterHorizontally(pano).run();
  // The middle, 120, moves to yaw 0; the shift is a whole number of degrees, hence the wide
  // tolerance.
  EXPECT_NEAR(pano.imageAt(0).getYaw(), -20, 1.0);
  EXPECT_NEAR(pano.imageAt(1).getYaw(), 20, 1.0);
}

}  // namespace
