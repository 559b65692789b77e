/*
 * Pins the arithmetic behind the panorama conversions with small tables: rounding to a byte,
 * wrapping of angles, output sizes, kernel weights and sampling at the image edge. The functions
 * are called directly on numbers and short arrays, so no image file or job is involved. Zero sizes
 * and a zero divisor are among the inputs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "publish/CubeStripConverter.h"
#include "publish/RgbSamplers.h"
#include "publish/SphereToCubeConverter.h"

TEST(ConversionMathTest, WeightedByteRoundsAndClamps) {
  struct Case {
    const char* name;
    std::array<unsigned char, 4> taps;
    Weights4 weights;
    int expected;
  } cases[] = {
      {"above 255 clamps", {0, 255, 255, 0}, {-0.1, 0.6, 0.6, -0.1}, 255},
      {"below 0 clamps", {255, 0, 0, 255}, {-0.1, 0.6, 0.6, -0.1}, 0},
      {"rounds half up", {0, 10, 0, 0}, {0, 0.25, 0.75, 0}, 3},
      {"slightly negative is 0", {10, 0, 0, 0}, {-0.1, 1, 0, 0}, 0},
  };
  // The first row sums to 2 * 0.6 * 255 = 306 and is cut to 255; the third sums to 2.5 and becomes
  // 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(weightedByte(c.taps, c.weights), c.expected);
  }
}

TEST(ConversionMathTest, FloorModSizesAndKernels) {
  const double twoPi = 2 * M_PI;
  struct ModCase {
    double a, b, expected;
  } mods[] = {{-twoPi, twoPi, twoPi}, {-0.5, twoPi, twoPi - 0.5}, {1.0, twoPi, 1.0},
              {twoPi + 1, twoPi, 1.0}, {-3.0, 0.0, -3.0}};
  // A whole negative turn gives 2 pi rather than 0, and a zero divisor gives the first argument
  // back.
  for (const ModCase& m : mods) {
    SCOPED_TRACE(m.a);
    EXPECT_NEAR(SphereToCubeConverter::floorMod(m.a, m.b), m.expected, 1e-12);
  }
  struct SizeCase {
    int in, faceSize, outHeight;
  } sizes[] = {{2000, 1273, 3142}, {1200, 764, 1885}, {1, 1, 2}, {0, 0, 0}};
  // Sizes round to the nearest: 2000 * 2 / pi = 1273.2 gives 1273, and 2000 * pi / 2 = 3141.6
  // gives 3142.
  for (const SizeCase& s : sizes) {
    SCOPED_TRACE(s.in);
    EXPECT_EQ(SphereToCubeConverter::defaultFaceSize(s.in), s.faceSize);
    EXPECT_EQ(CubeStripConverter::outputHeight(s.in), s.outHeight);
  }
  // Both kernels interpolate: their weights sum to 1, and f = 0 keeps the centre tap.
  for (double f : {0.0, 0.25, 0.75, 1.0}) {
    Weights4 c = cubicWeightsMinusOne(f), s = spline16Weights(f);
    EXPECT_NEAR(c[0] + c[1] + c[2] + c[3], 1.0, 1e-12);
    EXPECT_NEAR(s[0] + s[1] + s[2] + s[3], 1.0, 1e-12);
  }
  EXPECT_EQ(cubicWeightsMinusOne(0), (Weights4{0, 1, 0, 0}));
  Weights4 w = spline16Weights(0.75);
  const double expected[] = {-0.040625, 0.259375, 0.853125, -0.071875};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(w[k], expected[k], 1e-12);
}

TEST(ConversionMathTest, BicubicSamplerClampsAtTheSeamInsteadOfWrapping) {
  // Four columns: the left edge 0, the right edge 200; between the last and the first column
  // the sample must not blend across the seam.
  const unsigned char row[] = {0, 0, 0, 0, 0, 0, 200, 200, 200, 200, 200, 200};
  unsigned char rgb[3];
  sampleBicubicRGB(4, 1, row, 3.0, 0.0, rgb);
  EXPECT_EQ(rgb[0], 200);
  sampleBicubicRGB(4, 1, row, -0.5, 0.0, rgb);  // fraction in (-1, 0) against column 0
  // Wrapping would mix in the 200 of column 3 here.
  EXPECT_LE(rgb[0], 10);
  sampleBicubicRGB(4, 1, row, 1.5, 0.0, rgb);
  EXPECT_NEAR(rgb[0], 100, 1);
}
