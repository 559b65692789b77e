/*
 * Checks the error and radius statistics of control points against values worked out by hand. The
 * fixture holds two 800 x 600 images, whose centre is (400, 300), and the tests add points to it
 * before calling the statistics functions. Results come back through reference arguments, so the
 * tests also pin down what those hold when there are no points.
 */
#include "algorithms/optimizer/ControlPointStatistics.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "panodata/Panorama.h"

namespace {

using namespace ZerivBase;

class ControlPointStats : public ::testing::Test {
 protected:
  ControlPointStats() {
    for (int i = 0; i < 2; ++i) {
      SrcPanoImage img;
      img.setSize(vigra::Size2D(800, 600));
      pano.appendImage(img);
    }
  }
  // Both ends sit on the image centre and the error is assigned directly, so no optimiser has to
  // run first.
  void addWithError(unsigned a, unsigned b, double error) {
    ControlPoint cp(a, 400, 300, b, 400, 300);
    cp.error = error;
    pano.appendControlPoint(cp);
  }
  Panorama pano;
};

TEST_F(ControlPointStats, Errors) {
  struct Case {
    const char* name;
    std::vector<double> errors;
    double min, max, mean, var;
  };
  // Without points the minimum keeps its starting value of 1000000. The variance divides by n - 1:
  // for 1, 2, 6 the mean is 3 and the squared deviations 4 + 1 + 9 = 14 give 14 / 2 = 7.
  const Case cases[] = {
      {"none", {}, 1000000, 0, 0, 0},
      {"one", {2.5}, 2.5, 2.5, 2.5, 0},  // no spread from a single value
      {"three", {1, 2, 6}, 1, 6, 3, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one panorama, so the points of the previous case must go first.
    pano.replaceControlPoints({});
    for (double e : c.errors) addWithError(0, 1, e);
    double min, max, mean, var;
    computeControlPointErrorStats(pano, min, max, mean, var);
    EXPECT_DOUBLE_EQ(min, c.min);
    EXPECT_DOUBLE_EQ(max, c.max);
    EXPECT_DOUBLE_EQ(mean, c.mean);
    EXPECT_DOUBLE_EQ(var, c.var);
    EXPECT_FALSE(std::isnan(var));
  }
}

TEST_F(ControlPointStats, ErrorFilterTakesPointsWithinOneImage) {
  addWithError(0, 1, 10);
  addWithError(1, 1, 3);
  addWithError(1, 1, 5);
  double min, max, mean, var;
  // The last argument 1 leaves out the error of 10 between two images. Errors 3 and 5 remain: mean
  // 4, variance (1 + 1) / 1 = 2.
  computeControlPointErrorStats(pano, min, max, mean, var, 1);
  EXPECT_DOUBLE_EQ(mean, 4);
  EXPECT_DOUBLE_EQ(max, 5);
  EXPECT_DOUBLE_EQ(var, 2);
}

TEST_F(ControlPointStats, RadiiAreInHalfImageHeights) {
  // Five points from the centre of image 0 to radius 1 (straight down) of image 1: radii
  // 0 x 5 and 1 x 5; the 10 % quantile is element 1, the 90 % one element 9.
  for (int k = 0; k < 5; ++k) pano.appendControlPoint(ControlPoint(0, 400, 300, 1, 400, 600));
  // One more from the right edge (400 px = 4/3 half heights) to the corner (5/3).
  pano.appendControlPoint(ControlPoint(0, 800, 300, 1, 800, 600));
  double min, max, mean, var, q10, q90;
  computeControlPointRadialStats(pano, min, max, mean, var, q10, q90);
  EXPECT_DOUBLE_EQ(min, 0);
  EXPECT_DOUBLE_EQ(max, 5.0 / 3.0);
  // Each point gives two radii, so six points make twelve: five 0, five 1, then 4/3 and 5/3.
  EXPECT_NEAR(mean, (5 + 4.0 / 3 + 5.0 / 3) / 12, 1e-12);
  EXPECT_DOUBLE_EQ(q10, 0);        // element floor(1.2) = 1
  EXPECT_DOUBLE_EQ(q90, 4.0 / 3);  // element floor(10.8) = 10
  EXPECT_GT(var, 0);
}

TEST_F(ControlPointStats, RadiiOfNoPointsAreNotANumber) {
  double min, max, mean, var, q10, q90;
  computeControlPointRadialStats(pano, min, max, mean, var, q10, q90);
  // With no radii the minimum stays at its start of 1000, and the quantiles have no element to
  // take.
  EXPECT_EQ(min, 1000);
  EXPECT_EQ(max, 0);
  EXPECT_EQ(mean, 0);
  EXPECT_EQ(var, 0);
  EXPECT_TRUE(std::isnan(q10));
  EXPECT_TRUE(std::isnan(q90));
}

}  // namespace
