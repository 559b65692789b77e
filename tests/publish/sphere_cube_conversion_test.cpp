/*
 * Checks the conversions between a 2:1 sphere picture and a 6:1 strip of cube faces on pictures
 * coloured by the direction each pixel looks along, so the right colour can be computed without a
 * reference picture. One fixture converts a large field once, and its tests read that shared strip
 * or turn it back into a sphere. The other tests make their own inputs for texture, odd sizes,
 * refusals and cancelling. A conversion returns 1 and hands over a buffer to free, or returns -1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "publish/CubeStripConverter.h"
#include "photos/PanoShape.h"
#include "publish/SphereToCubeConverter.h"
#include "tests/publish/conversion_test_support.h"

using namespace publish_test;

namespace {

constexpr int kHeight = 2000;
constexpr int kFace = 1200;
constexpr int kStripWidth = 6 * kFace;

// The direction field of a 4000 x 2000 panorama and its strip, converted once (with progress
// from 10 to 60) for the whole suite.
class SphereToCubeTest : public ::testing::Test {
 protected:
  // Face 0 asks for all six faces side by side; 1 to 6 would give a single one. The results
  // outlive this call through the static members.
  static void SetUpTestSuite() {
    EnsureWxWithImages();
    field = new std::vector<unsigned char>(directionField(kHeight));
    RecordedProgress recorded;
    ProgressWapper mapper(&recorded.worker, 0, 100);
    SphereToCubeConverter converter(kFace);
    unsigned char* out = nullptr;
    result = converter.convert(field->data(), 2 * kHeight, kHeight, &out, &mapper, 10, 60, 0);
    strip = out;
    recorded.waitFor(qvEVENT_PROGRESS_OVER);
    percents = new std::vector<int>(recorded.handler.percents());
  }
  // The strip goes back through free because convert hands out a C allocation; the other two came
  // from new.
  static void TearDownTestSuite() {
    std::free(strip);
    delete field;
    delete percents;
  }
  static const unsigned char* stripPixel(int x, int y) {
    return strip + (static_cast<size_t>(y) * kStripWidth + x) * 3;
  }
  static void expectColour(int x, int y, int r, int g, int b) {
    SCOPED_TRACE(testing::Message() << "strip pixel " << x << "," << y);
    const unsigned char* p = stripPixel(x, y);
    EXPECT_NEAR(p[0], r, 2);
    EXPECT_NEAR(p[1], g, 2);
    EXPECT_NEAR(p[2], b, 2);
  }

  static std::vector<unsigned char>* field;
  static unsigned char* strip;
  static int result;
  static std::vector<int>* percents;
};
std::vector<unsigned char>* SphereToCubeTest::field = nullptr;
unsigned char* SphereToCubeTest::strip = nullptr;
int SphereToCubeTest::result = 0;
std::vector<int>* SphereToCubeTest::percents = nullptr;

TEST_F(SphereToCubeTest, FaceCentresLookAlongTheAxes) {
  ASSERT_EQ(result, 1);
  ASSERT_NE(strip, nullptr);
  // Each centre looks along one axis, so one channel sits 110 above or below the neutral 128 and
  // the others stay there. Faces 0 to 3 circle the horizon, opposite sides two apart.
  const int c = kFace / 2;
  expectColour(0 * kFace + c, c, 238, 128, 128);
  expectColour(1 * kFace + c, c, 128, 238, 128);
  expectColour(2 * kFace + c, c, 18, 128, 128);
  expectColour(3 * kFace + c, c, 128, 18, 128);
  expectColour(4 * kFace + c, c, 128, 128, 238);
  expectColour(5 * kFace + c, c, 128, 128, 18);
}

TEST_F(SphereToCubeTest, CapFacesAreTurnedTowardTheirNeighbours) {
  ASSERT_NE(strip, nullptr);
  // An offset of 200 out of the 600 pixels to the edge leans the view by about 18 degrees. The
  // limits stand only 20 from 128, so they test which way a face is turned.
  const int c = kFace / 2, off = 200;
  EXPECT_GT(stripPixel(4 * kFace + c + off, c)[1], 148);  // top: right is face 1
  EXPECT_GT(stripPixel(4 * kFace + c, c + off)[0], 148);  // top: down is face 0
  EXPECT_LT(stripPixel(5 * kFace + c, c + off)[0], 108);  // bottom: down is face 2
  EXPECT_GT(stripPixel(5 * kFace + c + off, c)[1], 148);  // bottom: right is face 1
  EXPECT_GT(stripPixel(0 * kFace + c + off, c)[1], 148);  // side: right is growing longitude
  // Side faces meet: the last column of face k and the first of face k + 1 hold one colour.
  for (int k = 0; k < 4; ++k) {
    const int right = (k + 1) % 4 * kFace;
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(stripPixel(k * kFace + kFace - 1, c)[ch], stripPixel(right, c)[ch], 3);
  }
}

TEST_F(SphereToCubeTest, ProgressRunsFromTheFirstValueToOneHundred) {
  ASSERT_FALSE(percents->empty());
  EXPECT_EQ(percents->front(), 10);
  EXPECT_EQ(percents->back(), 100);
  // 35 is halfway from 10 to 60, so it shows that reports come during the work and not just at its
  // ends.
  EXPECT_NE(std::find(percents->begin(), percents->end(), 35), percents->end());
  EXPECT_TRUE(std::is_sorted(percents->begin(), percents->end()));
  // With the list sorted, this means that only the final report may go beyond the range given to
  // convert.
  EXPECT_LE((*percents)[percents->size() - 2], 60);
}

TEST_F(SphereToCubeTest, OneFaceEqualsItsColumnsOfTheStrip) {
  SphereToCubeConverter converter(kFace);
  unsigned char* out = nullptr;
  // The face argument counts from 1, so face 3 is the strip's third block, from column 2 * kFace.
  // The bytes must match exactly.
  ASSERT_EQ(converter.convert(field->data(), 2 * kHeight, kHeight, &out, nullptr, 0, 100, 3), 1);
  Buffer face(out);
  for (int y = 0; y < kFace; ++y)
    ASSERT_EQ(0, std::memcmp(face.get() + static_cast<size_t>(y) * kFace * 3,
                             stripPixel(2 * kFace, y), kFace * 3))
        << "row " << y;
}

TEST_F(SphereToCubeTest, RoundTripComesBackWithinTwoOfTheField) {
  ASSERT_NE(strip, nullptr);
  // The product is 1999.9999992 and the cast drops the fraction, hence 1999 rows and 3998 columns
  // below.
  CubeStripConverter back(static_cast<int>(kFace * 1.666666666));
  unsigned char* out = nullptr;
  ASSERT_EQ(back.convert(strip, kStripWidth, kFace, &out, nullptr, 0, 100), 1);
  Buffer sphere(out);
  ASSERT_EQ(back.outWidth, 3998);
  ASSERT_EQ(back.outHeight, 1999);
  const int h = back.outHeight, w = back.outWidth;
  int worst = 0;
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      unsigned char want[3];
      // The output is twice as wide as high, so pi / h is one pixel's angle on both axes. Pixel 0
      // is held to the direction three quarters of a pixel in.
      directionColour((j + 0.75) * M_PI / h, (i + 0.75) * M_PI / h, false, want);
      const unsigned char* got = sphere.get() + (static_cast<size_t>(i) * w + j) * 3;
      for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(got[ch] - want[ch]));
    }
  EXPECT_LE(worst, 2);
}

TEST(SphereCubeRoundTripTest, TexturedFieldKeepsItsDetail) {
  const std::vector<unsigned char> field = directionField(kHeight, true);
  SphereToCubeConverter there(kFace);
  unsigned char* out = nullptr;
  ASSERT_EQ(there.convert(field.data(), 2 * kHeight, kHeight, &out, nullptr, 0, 100, 0), 1);
  Buffer strip(out);
  CubeStripConverter back(1999);
  ASSERT_EQ(back.convert(strip.get(), kStripWidth, kFace, &out, nullptr, 0, 100), 1);
  Buffer sphere(out);
  const int h = back.outHeight, w = back.outWidth;
  int worst = 0;
  double sum = 0;
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      unsigned char want[3];
      directionColour((j + 0.75) * M_PI / h, (i + 0.75) * M_PI / h, true, want);
      const unsigned char* got = sphere.get() + (static_cast<size_t>(i) * w + j) * 3;
      for (int ch = 0; ch < 3; ++ch) {
        const int d = std::abs(got[ch] - want[ch]);
        worst = std::max(worst, d);
        sum += d;
      }
    }
  // The mean exposes slight blur spread over the whole picture, which the limit on the worst pixel
  // would let through.
  EXPECT_LE(sum / (3.0 * w * h), 0.7);
  EXPECT_LE(worst, 4);
}

// Older files may be a row or two short or long of 2:1, or of an odd width: the width spans the
// circle and the rows keep its scale about the horizon. Each strip pixel must show the
// direction it looks along, as for an exact sphere.
TEST(SphereToCubeNearlySphericalTest, FacesLookWhereTheyShouldForSpheresARowOrTwoOff) {
  const struct {
    int width, height;
  } sizes[] = {{1000, 500}, {1000, 499}, {1000, 498}, {1000, 501}, {999, 500}, {1001, 500}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    ASSERT_TRUE(isNearlySpherical(size.width, size.height));
    const double radiansPerPixel = 2 * M_PI / size.width;
    // Half the surplus of rows lies beyond each pole. For 1000 x 498 the shift is -1, so row 0
    // looks one pixel's angle below the pole; for 999 x 500 it is 0.25.
    const double shift = (size.height - size.width / 2.0) / 2;
    std::vector<unsigned char> field(static_cast<size_t>(size.width) * size.height * 3);
    for (int r = 0; r < size.height; ++r)
      for (int c = 0; c < size.width; ++c)
        directionColour((c + 1) * radiansPerPixel, (r - shift) * radiansPerPixel, true,
                        &field[(static_cast<size_t>(r) * size.width + c) * 3]);
    SphereToCubeConverter converter(300);
    unsigned char* out = nullptr;
    ASSERT_EQ(converter.convert(field.data(), size.width, size.height, &out, nullptr, 0, 100, 0),
              1);
    Buffer strip(out);
    int worst = 0;
    double sum = 0;
    int count = 0;
    // Away from the poles, where a picture a row short holds no data of its own.
    for (int y = 0; y < 300; y += 3)
      for (int x = 0; x < 1800; x += 3) {
        // Coordinates go in as half pixels, so 2 * x + 1 is the centre of column x: column 1799
        // gives 3599 of 3600.
        const auto [lon, colat] = converter.facePixelToSphere(2 * x + 1, 2 * y + 1);
        if (colat < 0.05 || colat > M_PI - 0.05) continue;
        unsigned char want[3];
        directionColour(2 * M_PI - lon, colat, true, want);  // the lookup mirrors it
        const unsigned char* got = strip.get() + (static_cast<size_t>(y) * 1800 + x) * 3;
        for (int ch = 0; ch < 3; ++ch) {
          const int d = std::abs(got[ch] - want[ch]);
          worst = std::max(worst, d);
          sum += d;
          ++count;
        }
      }
    EXPECT_LE(sum / count, 1.0);
    EXPECT_LE(worst, 6);
  }
  // Ten rows short of 2:1 is already too far. 0 x 0 would pass a bare ratio test, so it is tried
  // too, as is a negative height.
  const struct {
    int width, height;
  } others[] = {{1000, 490}, {1000, 520}, {300, 200}, {720, 120}, {0, 0}, {1000, -500}};
  for (const auto& size : others)
    EXPECT_FALSE(isNearlySpherical(size.width, size.height))
        << size.width << " x " << size.height;
}

TEST(SphereToCubeSizesTest, FaceSizeGivenOrDerived) {
  // Only the output's size matters here: a tiny source keeps this fast.
  std::vector<unsigned char> src(8 * 4 * 3, 90);
  // A face size of 0 is derived from the source height: 4 rows give 2 * 4 / pi = 2.55, rounded to
  // 3. A pixel at a face centre then spans about one source pixel.
  struct Case {
    unsigned int faceSize;
    int face;
    int width, height;
  } cases[] = {{12, 0, 72, 12}, {12, 3, 12, 12}, {0, 0, 6 * 3, 3}};
  for (const Case& c : cases) {
    SphereToCubeConverter converter(c.faceSize);
    unsigned char* out = nullptr;
    ASSERT_EQ(converter.convert(src.data(), 8, 4, &out, nullptr, 0, 100, c.face), 1);
    Buffer keep(out);
    EXPECT_EQ(converter.faceSize, static_cast<unsigned>(c.height));
    EXPECT_EQ(c.face == 0 ? converter.stripWidth : static_cast<int>(converter.faceSize), c.width);
    EXPECT_EQ(out[0], 90);
  }
  // The Part's own figures, derived without converting 4000 x 2000 again.
  EXPECT_EQ(SphereToCubeConverter(1200).stripWidth, 7200);
  EXPECT_EQ(SphereToCubeConverter::defaultFaceSize(2000) * 6, 7638);
}

TEST(SphereToCubeSizesTest, RefusesFacesAndSizesThatDoNotFit) {
  std::vector<unsigned char> src(8 * 4 * 3, 90);
  // Faces run from 0 to 6. Six times 0x7fffffff overflows an int as a strip width; 0x40000000 fits
  // as a width, but each row would take 3221225472 bytes.
  struct Case {
    const char* name;
    unsigned int faceSize;
    int face;
  } cases[] = {{"face -1", 4, -1}, {"face 7", 4, 7}, {"strip too large", 0x7fffffffu, 0},
               {"face too large", 0x40000000u, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SphereToCubeConverter converter(c.faceSize);
    // Starting from an address that is not null proves that convert itself clears the pointer when
    // it refuses.
    unsigned char* out = reinterpret_cast<unsigned char*>(&converter);
    EXPECT_EQ(converter.convert(src.data(), 8, 4, &out, nullptr, 0, 100, c.face), -1);
    EXPECT_EQ(out, nullptr);
  }
}

TEST(CubeStripSizesTest, OutputHeightGivenOrDerivedAndWrongStripsRefused) {
  std::vector<unsigned char> strip(72 * 12 * 3, 40);
  // Here face is the strip's height, which must be a sixth of its width: 13 rows would need 78
  // columns. In the last case the strip fits, but twice the output height overflows an int.
  struct Case {
    const char* name;
    int outHeight, width, face;
    int result, outWidth;
  } cases[] = {{"given height", 19, 72, 12, 1, 38},
               {"derived height", 0, 72, 12, 1, 2 * CubeStripConverter::outputHeight(12)},
               {"one row too many", 0, 72, 13, -1, 0},
               {"stacked strip", 0, 12, 72, -1, 0},
               {"height too large", 0x7ffffff0, 72, 12, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CubeStripConverter converter(c.outHeight);
    unsigned char* out = nullptr;
    EXPECT_EQ(converter.convert(strip.data(), c.width, c.face, &out, nullptr, 0, 100), c.result);
    Buffer keep(out);
    if (c.result == 1) {
      EXPECT_EQ(converter.outWidth, c.outWidth);
      EXPECT_EQ(out[0], 40);  // a uniform strip stays uniform
    } else {
      EXPECT_EQ(out, nullptr);
    }
  }
  EXPECT_EQ(CubeStripConverter(static_cast<int>(1200 * 1.666666666)).outWidth, 3998);
  // The way back uses the inverse ratio: 1200 * pi / 2 = 1884.96, rounded to 1885.
  EXPECT_EQ(CubeStripConverter::outputHeight(1200), 1885);
}

TEST(ConversionCancelTest, ACancelledWorkerStopsBothConversions) {
  EnsureWxWithImages();
  RecordedProgress recorded;
  recorded.worker.Cancel();
  ProgressWapper mapper(&recorded.worker, 0, 100);
  // Both inputs have proper shapes, 200 x 100 here and 360 x 60 below, so the -1 points to the
  // cancel made before the work began.
  std::vector<unsigned char> field = directionField(100);
  unsigned char* out = nullptr;
  SphereToCubeConverter there(60);
  EXPECT_EQ(there.convert(field.data(), 200, 100, &out, &mapper, 20, 80, 0), -1);
  EXPECT_EQ(out, nullptr);
  std::vector<unsigned char> strip(360 * 60 * 3, 7);
  CubeStripConverter back(99);
  EXPECT_EQ(back.convert(strip.data(), 360, 60, &out, &mapper, 20, 80), -1);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
