/*
 * Tests how recomputeActiveMasks turns the masks drawn on photos into each photo's active masks,
 * and how transformPolygon maps a mask's corners. The cases build small panoramas of identical
 * synthetic photos that differ in yaw, add masks through addMask, call recompute and read the
 * active masks back. Since adding a mask only stores it, recompute has to come before the checks.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "algorithms/PTools/Transform.h"
#include "algorithms/masks/ActiveMasks.h"
#include "algorithms/masks/MaskTransform.h"
#include "panodata/ImageVariableGroup.h"
#include "panodata/Panorama.h"

namespace {

using namespace ZerivBase;

// Pixel centres count from 0, so the middle of a photo is (499.5, 374.5), the half pixel that
// recurs below.
constexpr int W = 1000, H = 750;
constexpr double HFOV = 50;

SrcPanoImage photo(double yaw) {
  SrcPanoImage img;
  img.setSize(vigra::Size2D(W, H));
  img.setHFOV(HFOV);
  img.setYaw(yaw);
  return img;
}

// Corners run top left, top right, bottom right, bottom left; the last test relies on points 0 and
// 1 being the top pair.
ImageMask square(ImageMask::MaskType type, double cx, double cy, double half) {
  ImageMask m;
  m.setMaskType(type);
  m.setPoints({DoublePoint(cx - half, cy - half), DoublePoint(cx + half, cy - half), DoublePoint(cx + half, cy + half),
               DoublePoint(cx - half, cy + half)});
  return m;
}

// The document's stored images are not const; finishChanges hands the computation the same
// access.
void recompute(Panorama& pano) {
  recomputeActiveMasks(pano, [&pano](unsigned int i) -> SrcPanoImage& {
    return const_cast<SrcPanoImage&>(pano.imageAt(i));
  });
}

// Works on a copy and stores it back, so masks added earlier to the same photo are kept.
void addMask(Panorama& pano, unsigned int i, const ImageMask& mask) {
  SrcPanoImage img = pano.imageCopy(i);
  img.addMask(mask);
  pano.setImageParameters(i, img);
}

// Where a pixel of a photo at yaw 0 lands in a photo at yaw `yaw` (same lens, level).
DoublePoint expectedAfterYaw(DoublePoint p, double yaw) {
  // Focal length in pixels: 500 / tan(25 degrees), about 1072.
  const double f = (W / 2.0) / std::tan(HFOV / 2 * M_PI / 180);
  const double dx = p.x - (W / 2.0 - 0.5), dy = p.y - (H / 2.0 - 0.5);
  const double a = yaw * M_PI / 180;
  // Turns the viewing ray (dx, dy, f) about the vertical axis, then projects it again by dividing
  // by z. The photo's centre at yaw 10 gives -f * tan(10 degrees), about -189, so it lands near x
  // = 310.
  const double x = dx * std::cos(a) - f * std::sin(a);
  const double z = dx * std::sin(a) + f * std::cos(a);
  return DoublePoint(f * x / z + (W / 2.0 - 0.5), f * dy / z + (H / 2.0 - 0.5));
}

TEST(ActiveMasks, OwnAndLensMasks) {
  Panorama pano;
  for (int i = 0; i < 4; ++i) pano.appendImage(photo(40.0 * i));
  {
    LensStackGroups groups(pano);
    groups.getLenses().switchParts(1, 0);
    groups.getLenses().switchParts(3, 0);
    groups.updatePartNumbers();
    // Read from a fresh grouping of the panorama, which shows the switch reached the panorama
    // itself: photo 3 shares lens 0 and photo 2 stays outside it.
    ASSERT_EQ(ConstLensStackGroups(pano).getLenses().partOfImage(3), 0u);
    ASSERT_NE(ConstLensStackGroups(pano).getLenses().partOfImage(2), 0u);
  }
  // Leftovers of an earlier computation go.
  SrcPanoImage stale = pano.imageCopy(1);
  // If this one survived, photo 1 would end up with two active masks instead of the single lens
  // mask expected below.
  stale.addActiveMask(square(ImageMask::Negative, 10, 10, 5));
  pano.setImageParameters(1, stale);

  addMask(pano, 2, square(ImageMask::Negative, 100, 100, 20));
  addMask(pano, 0, square(ImageMask::LensNegative, 50, 60, 10));
  recompute(pano);

  ASSERT_EQ(pano.imageAt(2).getActiveMasks().size(), 1u);
  EXPECT_EQ(pano.imageAt(2).getActiveMasks()[0].getImageNumber(), 2u);
  // The lens mask drawn on photo 0 reaches every photo of its lens with unchanged pixel
  // coordinates, but carries the number of the photo that receives it.
  for (unsigned int k : {0u, 1u, 3u}) {
    const ImageMaskVector active = pano.imageAt(k).getActiveMasks();
    ASSERT_EQ(active.size(), 1u) << k;
    EXPECT_EQ(active[0].getMaskType(), ImageMask::LensNegative);
    EXPECT_EQ(active[0].getImageNumber(), k);
    EXPECT_EQ(active[0].points(), pano.imageAt(0).getMasks()[0].points());
  }

  // With no drawn masks left, a second run must empty the lists the first one filled.
  for (unsigned int k = 0; k < 4; ++k) {
    SrcPanoImage img = pano.imageCopy(k);
    img.setMasks({});
    pano.setImageParameters(k, img);
  }
  recompute(pano);
  for (unsigned int k = 0; k < 4; ++k) EXPECT_TRUE(pano.imageAt(k).getActiveMasks().empty()) << k;
}

TEST(ActiveMasks, StackNegativeIsCarriedThroughThePanorama) {
  struct Case {
    const char* name;
    bool linkYaw;
  } cases[] = {{"yaw 10 degrees away", false}, {"yaw linked", true}};
  for (const Case& c : cases) {
    Panorama pano;
    pano.appendImage(photo(0));
    pano.appendImage(photo(10));
    pano.linkJ(0, 1);  // one stack
    if (c.linkYaw) pano.linkYaw(0, 1);
    const ImageMask drawn = square(ImageMask::StackNegative, 400, 300, 40);
    addMask(pano, 0, drawn);
    recompute(pano);

    ASSERT_EQ(pano.imageAt(0).getActiveMasks().size(), 1u) << c.name;
    EXPECT_EQ(pano.imageAt(0).getActiveMasks()[0].getMaskType(), ImageMask::Negative);
    const ImageMaskVector carried = pano.imageAt(1).getActiveMasks();
    ASSERT_EQ(carried.size(), 1u) << c.name;
    EXPECT_EQ(carried[0].getMaskType(), ImageMask::Negative);
    EXPECT_EQ(carried[0].getImageNumber(), 1u);
    // With equal yaw the two photos see the same view, so the points must match exactly, not just
    // within a pixel.
    if (c.linkYaw) {
      EXPECT_EQ(carried[0].points(), drawn.points());
      continue;
    }
    EXPECT_FALSE(carried[0].isInverted());
    // Every drawn corner is among the carried corners, within a pixel of where it belongs.
    for (const DoublePoint& corner : drawn.points()) {
      const DoublePoint want = expectedAfterYaw(corner, 10);
      double best = 1e9;
      // Looks for the nearest carried point, so neither the order nor the number of carried points
      // matters.
      for (const DoublePoint& p : carried[0].points()) best = std::min(best, std::sqrt(squareDistance(p, want)));
      EXPECT_LT(best, 1.0) << corner.x << "," << corner.y;
    }
  }
}

TEST(ActiveMasks, PositiveMasksExcludeTheirAreaFromOverlappingImages) {
  Panorama pano;
  pano.appendImage(photo(0));
  pano.appendImage(photo(10));
  pano.appendImage(photo(20));
  pano.appendImage(photo(180));
  pano.linkJ(1, 2);  // stack {1, 2}
  // Seen from photo 1 this square's centre falls near x = 412 and from photo 2 near x = 219,
  // inside both frames.
  addMask(pano, 0, square(ImageMask::Positive, 600, 375, 50));
  addMask(pano, 1, square(ImageMask::StackPositive, 500, 375, 50));
  recompute(pano);

  EXPECT_TRUE(pano.imageAt(3).getActiveMasks().empty());  // overlaps nothing
  // Image 0's positive mask reaches 1 and 2, never 0 itself; image 1's stack-positive mask
  // reaches 0 but not its stack mate 2.
  ASSERT_EQ(pano.imageAt(0).getActiveMasks().size(), 1u);
  EXPECT_EQ(pano.imageAt(0).getActiveMasks()[0].getMaskType(), ImageMask::Negative);
  EXPECT_EQ(pano.imageAt(1).getActiveMasks().size(), 1u);
  EXPECT_EQ(pano.imageAt(2).getActiveMasks().size(), 1u);

  // Photo 0 was the only source of the masks on 1 and 2, so switching it off takes their counts
  // from 1 to 0.
  pano.setImageActive(0, false);
  recompute(pano);
  EXPECT_EQ(pano.imageAt(1).getActiveMasks().size(), 0u);
  EXPECT_EQ(pano.imageAt(2).getActiveMasks().size(), 0u);
}

TEST(ActiveMasks, PositiveMaskOutsideTheCropIsDropped) {
  Panorama pano;
  SrcPanoImage cropped = photo(0);
  cropped.setCropMode(1);
  cropped.setCropRect(vigra::Rect2D(0, 0, 500, 750));
  pano.appendImage(cropped);
  pano.appendImage(photo(10));
  // The mask spans x 750 to 850, wholly right of the crop's edge at 500. Its centre would land
  // near x = 606 in photo 1, so only the crop can explain the empty result.
  addMask(pano, 0, square(ImageMask::Positive, 800, 375, 50));
  recompute(pano);
  EXPECT_TRUE(pano.imageAt(1).getActiveMasks().empty());
}

TEST(ActiveMasks, TransformPolygonDropsCornersThatCannotBeMapped) {
  PTools::Transform unset;  // maps nothing
  ImageMask m = square(ImageMask::Negative, 10, 10, 5);
  transformPolygon(m, unset);
  EXPECT_TRUE(m.points().empty());

  PanoramaOptions options;
  options.setWidth(3600, false);
  options.setHeight(1800);
  PTools::Transform toPano;
  toPano.initImageToPano(photo(0), options);
  // Centred on the photo's middle, so its left and right corners map to mirrored places about the
  // panorama's middle column, 3600 / 2 - 0.5 = 1799.5.
  ImageMask n = square(ImageMask::Negative, 499.5, 374.5, 100);
  transformPolygon(n, toPano);
  ASSERT_EQ(n.points().size(), 4u);
  EXPECT_NEAR(n.points()[0].x + n.points()[1].x, 2 * 1799.5, 1e-6);  // symmetric about the centre
  EXPECT_LT(n.getBoundingBox().left(), n.points()[0].x);
}

}  // namespace
