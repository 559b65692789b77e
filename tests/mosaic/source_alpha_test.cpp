/*
 * Checks the alpha channel generated for a source photo from its crop and its active masks. Each
 * test builds a source with the fixture helpers, calls generateSourceAlpha or applyMasksToAlpha,
 * and compares the result pixel by pixel with a small formula through mismatches. Where an
 * existing alpha is passed in, the expected result starts from its values instead of from 255. The
 * last test covers needsGeneratedAlpha, which tells whether a source has a crop or masks at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <vigra/basicimage.hxx>

#include "mosaic/SourceAlpha.h"
#include "tests/mosaic/mosaic_fixture.h"

using namespace ZerivBase;
using namespace ZerivBase::Mosaic;
using mosaic_test::boxMask;
using mosaic_test::croppedSource;
using mosaic_test::equirectSource;
using mosaic_test::polygon;

namespace {

using Alpha = vigra::BasicImage<unsigned char>;

// Counts the pixels whose value differs from what f(x, y) says it should be.
template <class F>
int mismatches(const Alpha& a, F expected) {
  int bad = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a(x, y) != expected(x, y)) ++bad;
  return bad;
}

}  // namespace

TEST(GeneratedSourceAlpha, CropRectangleIsClippedToTheSource) {
  // The left edge at -10 has to be cut to column 0. Right and bottom are exclusive, so column 99
  // and row 79 are the last ones kept.
  const SrcPanoImage src = croppedSource(640, 480, 1, vigra::Rect2D(-10, 20, 100, 80));
  const Alpha a = generateSourceAlpha(src, vigra::Size2D(640, 480));
  EXPECT_EQ(0, mismatches(a, [](int x, int y) { return (x < 100 && y >= 20 && y < 80) ? 255 : 0; }));
}

TEST(GeneratedSourceAlpha, CropRectangleOutsideTheSourceLetsNothingThrough) {
  const SrcPanoImage src = croppedSource(64, 48, 1, vigra::Rect2D(100, 0, 200, 48));
  // The source brings a nonzero alpha of its own, so the zeros expected below can only come from
  // the crop.
  Alpha own(64, 48, static_cast<unsigned char>(200));
  const Alpha a = generateSourceAlpha(src, vigra::Size2D(64, 48), vigra::srcImage(own));
  EXPECT_EQ(0, mismatches(a, [](int, int) { return 0; }));
}

TEST(GeneratedSourceAlpha, UnknownCropModeLetsNothingThrough) {
  // The rectangle covers the whole source, so only the mode value 7 can be what blanks the alpha.
  const SrcPanoImage src = croppedSource(32, 16, 7, vigra::Rect2D(0, 0, 32, 16));
  EXPECT_EQ(0, mismatches(generateSourceAlpha(src, vigra::Size2D(32, 16)), [](int, int) { return 0; }));
}

// What the generated alpha keeps of a value at distance d from the centre of a circle of
// radius r: all of it up to three pixels inside, then less towards the circle, at least 1 on it.
static int feathered(int value, double d, double r) {
  if (d > r) return 0;
  if (d <= r - 3 || value == 0) return value;
  // With value 255 and r = 40, d = 40 gives floor(63.75 + 0.5) = 64, d = 39 gives 128 and d = 38
  // gives 191. A value of 1 on the circle would round down to 0, which the lower bound of 1
  // prevents.
  return std::max(1, static_cast<int>(std::floor(value * (r - d + 1) / 4 + 0.5)));
}

// The generated alpha keeps a pixel that lies exactly on the crop circle, and fades towards it.
TEST(GeneratedSourceAlpha, CropCircleKeepsItsBoundary) {
  // The source is ten rows higher than the crop rectangle. Row 80, which the rectangle itself
  // would exclude, therefore exists and can show that the circle's lowest point is kept.
  const SrcPanoImage src = croppedSource(100, 90, 2, vigra::Rect2D(0, 0, 100, 80));
  const CropCircle c = cropCircleOf(src.getCropRect());
  EXPECT_EQ(50.0, c.centreX);
  EXPECT_EQ(40.0, c.centreY);
  EXPECT_EQ(40.0, c.radius);
  const Alpha a = generateSourceAlpha(src, vigra::Size2D(100, 90));
  EXPECT_EQ(64, a(50, 80));  // on the circle
  EXPECT_EQ(128, a(50, 79));
  EXPECT_EQ(191, a(50, 78));
  EXPECT_EQ(255, a(50, 77));
  EXPECT_EQ(255, a(50, 40));
  EXPECT_EQ(0, a(50, 81));
  EXPECT_EQ(0, a(0, 0));
  EXPECT_EQ(0, mismatches(a, [](int x, int y) { return feathered(255, std::hypot(x - 50.0, y - 40.0), 40); }));
}

TEST(GeneratedSourceAlpha, CropCircleStartsFromTheSourceAlpha) {
  const SrcPanoImage src = croppedSource(20, 20, 2, vigra::Rect2D(0, 0, 20, 20));
  Alpha own(20, 20);
  // The values run from 1 in column 0 to 191 in column 19. Pixel (0, 10) lies exactly on the
  // circle with value 1, so it exercises the lower bound in feathered.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) own(x, y) = static_cast<unsigned char>(x * 10 + 1);
  const Alpha a = generateSourceAlpha(src, vigra::Size2D(20, 20), vigra::srcImage(own));
  EXPECT_EQ(0, mismatches(a, [&](int x, int y) { return feathered(own(x, y), std::hypot(x - 10.0, y - 10.0), 10); }));
}

TEST(GeneratedSourceAlpha, MasksClearWhatTheyEnclose) {
  SrcPanoImage src = equirectSource(40, 30);
  src.addActiveMask(boxMask(2, 3, 10, 8));
  src.addActiveMask(boxMask(20, 10, 25, 30));
  src.addActiveMask(polygon({{0, 0}, {39, 29}}));  // two corners exclude nothing
  const auto inA = [](int x, int y) { return x >= 2 && x < 10 && y >= 3 && y < 8; };
  const auto inB = [](int x, int y) { return x >= 20 && x < 25 && y >= 10 && y < 30; };

  EXPECT_EQ(0, mismatches(generateSourceAlpha(src, vigra::Size2D(40, 30)),
                          [&](int x, int y) { return inA(x, y) || inB(x, y) ? 0 : 255; }));

  // A value other than 255 shows that pixels outside the masks keep the source's alpha and are not
  // set to opaque.
  Alpha own(40, 30, static_cast<unsigned char>(77));
  EXPECT_EQ(0, mismatches(generateSourceAlpha(src, vigra::Size2D(40, 30), vigra::srcImage(own)),
                          [&](int x, int y) { return inA(x, y) || inB(x, y) ? 0 : 77; }));
}

TEST(ApplyMasksToAlpha, EmptyListChangesNothing) {
  Alpha a(5, 5, static_cast<unsigned char>(9));
  applyMasksToAlpha(vigra::destImageRange(a), {});
  EXPECT_EQ(0, mismatches(a, [](int, int) { return 9; }));
}

TEST(NeedsGeneratedAlpha, CropOrActiveMasks) {
  SrcPanoImage plain = equirectSource(10, 10);
  EXPECT_FALSE(needsGeneratedAlpha(plain));
  EXPECT_TRUE(needsGeneratedAlpha(croppedSource(10, 10, 1, vigra::Rect2D(0, 0, 10, 10))));
  plain.addActiveMask(boxMask(0, 0, 2, 2));
  EXPECT_TRUE(needsGeneratedAlpha(plain));
}
