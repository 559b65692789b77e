/*
 * Checks the value type that pairs a position in one image with a position in another: its
 * defaults, the exchange of its two ends, and the text key that makes duplicates recognisable. The
 * tests build points directly and compare fields or whole keys, with no panorama involved. The key
 * depends on mode, image numbers and coordinates, but not on the order of the ends.
 */
#include "panodata/ControlPoint.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

using ZerivBase::ControlPoint;

TEST(ControlPoint, DefaultIsAPlainAutomaticPoint) {
  const ControlPoint p;
  EXPECT_EQ(0u, p.image1);
  EXPECT_EQ(0u, p.image2);
  EXPECT_EQ(0.0, p.x1);
  EXPECT_EQ(0.0, p.y1);
  EXPECT_EQ(0.0, p.x2);
  EXPECT_EQ(0.0, p.y2);
  EXPECT_EQ(0.0, p.error);
  EXPECT_EQ(0, p.mode);
  EXPECT_EQ(1, p.autoMatched);
}

TEST(ControlPoint, SwapEndsKeepsErrorModeAndOrigin) {
  ControlPoint p(2, 1.5, 2.5, 7, 3.5, 4.5, 4);
  p.error = 0.75;
  p.autoMatched = 0;
  const ControlPoint original = p;
  p.swapEnds();
  EXPECT_EQ(7u, p.image1);
  EXPECT_EQ(3.5, p.x1);
  EXPECT_EQ(4.5, p.y1);
  EXPECT_EQ(2u, p.image2);
  EXPECT_EQ(1.5, p.x2);
  EXPECT_EQ(2.5, p.y2);
  EXPECT_EQ(0.75, p.error);
  EXPECT_EQ(4, p.mode);
  EXPECT_EQ(0, p.autoMatched);
  p.swapEnds();
  EXPECT_EQ(original, p);
}

TEST(ControlPoint, KeyIgnoresWhichEndCameFirst) {
  ControlPoint forward(0, 10.5, 20, 1, 30, 40.25);
  ControlPoint backward(1, 30, 40.25, 0, 10.5, 20);
  // The end with the lower image number is written first, so both points put image 0 before image
  // 1.
  EXPECT_EQ("x_y 0: 10.5,20|1: 30,40.25", forward.keyString());
  EXPECT_EQ(forward.keyString(), backward.keyString());
  // Six significant digits: points this close are duplicates.
  EXPECT_EQ(ControlPoint(0, 100.0000001, 5, 1, 6, 7).keyString(),
            ControlPoint(0, 100.0000002, 5, 1, 6, 7).keyString());
  EXPECT_EQ("x_y 0: 100,5|1: 6,7", ControlPoint(0, 100.0000001, 5, 1, 6, 7).keyString());
}

TEST(ControlPoint, KeyNamesEveryMode) {
  // Both ends sit in image 3. Modes 0 to 2 have letter names; the other values tried, even -1,
  // appear as plain numbers, which keeps the keys distinct.
  struct Case { int mode; const char* key; } cases[] = {
      {0, "x_y 3: 1,2|3: 4,5"}, {1, "x 3: 1,2|3: 4,5"},   {2, "y 3: 1,2|3: 4,5"},
      {3, "3 3: 1,2|3: 4,5"},   {17, "17 3: 1,2|3: 4,5"}, {-1, "-1 3: 1,2|3: 4,5"},
  };
  std::set<std::string> keys;
  for (const auto& c : cases) {
    const std::string key = ControlPoint(3, 1, 2, 3, 4, 5, c.mode).keyString();
    EXPECT_EQ(c.key, key);
    keys.insert(key);
  }
  // The same corners on different lines are different points.
  EXPECT_EQ(std::size(cases), keys.size());
}

}  // namespace
