/*
 * Checks how much of one image lies inside another, as estimated by CalculateImageOverlap from a
 * grid of sample points. The photos differ in yaw or crop alone, so the expected overlap can be
 * worked out by hand. An optional subset of images has to be set before computeOverlaps, and
 * results are queried after that.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "algorithms/overlap/CalculateImageOverlap.h"
#include "panodata/Panorama.h"

namespace {

using namespace ZerivBase;

static_assert(!std::is_copy_constructible_v<CalculateImageOverlap>, "holds transforms that must not be copied");
static_assert(!std::is_copy_assignable_v<CalculateImageOverlap>, "holds transforms that must not be copied");

// A crop without width, the default, leaves the photo uncropped.
SrcPanoImage photo(double yaw, vigra::Rect2D crop = vigra::Rect2D()) {
  SrcPanoImage img;
  img.setSize(vigra::Size2D(100, 100));
  img.setHFOV(50);
  img.setYaw(yaw);
  if (crop.width() > 0) {
    img.setCropMode(1);
    img.setCropRect(crop);
  }
  return img;
}

// The photos are 50 degrees wide, so those at yaw 0 and 30 share 20 degrees, while the one at 180
// faces away from both.
TEST(CalculateImageOverlap, NeighboursOverlapAndDistantImagesDoNot) {
  Panorama pano;
  pano.appendImage(photo(0));
  pano.appendImage(photo(30));
  pano.appendImage(photo(180));
  CalculateImageOverlap overlap(pano);
  overlap.computeOverlaps(10);
  EXPECT_GT(overlap.overlapBetween(0, 1), 0.2);
  EXPECT_EQ(overlap.overlapBetween(0, 1), overlap.overlapBetween(1, 0));
  EXPECT_EQ(overlap.overlapBetween(0, 2), 0.0);
  EXPECT_EQ(overlap.overlappingImages(0), (UIntSet{1}));
  EXPECT_EQ(overlap.overlappingImages(2), UIntSet{});
}

// The expected fractions fit samples at 0, 100/n, 200/n and so on across the width. Ten columns
// put 0, 10 and 20 inside a crop of 26, which is 0.3; five put 0 and 20 inside 21, which is 0.4.
TEST(CalculateImageOverlap, GridFollowsStepsAndCropSize) {
  // Image 1 sits on image 0; its crop keeps only the left part, so the fraction of image 0's
  // samples inside it tells how many columns were sampled.
  struct Case {
    const char* name;
    vigra::Rect2D crop0, crop1;
    unsigned int steps;
    double expected;
  } cases[] = {
      {"steps 0 gives 2 x 2", vigra::Rect2D(), vigra::Rect2D(0, 0, 26, 100), 0, 0.5},
      {"steps 1 gives 2 x 2", vigra::Rect2D(), vigra::Rect2D(0, 0, 26, 100), 1, 0.5},
      {"steps 10", vigra::Rect2D(), vigra::Rect2D(0, 0, 26, 100), 10, 0.3},
      {"a 5 pixel crop caps the grid", vigra::Rect2D(0, 40, 100, 45), vigra::Rect2D(0, 0, 21, 100), 10, 0.4},
  };
  for (const Case& c : cases) {
    Panorama pano;
    pano.appendImage(photo(0, c.crop0));
    pano.appendImage(photo(0, c.crop1));
    CalculateImageOverlap overlap(pano);
    // Samples image 0 alone, so that image 1's own fraction cannot enter the result.
    overlap.setImageSubset({0});
    overlap.computeOverlaps(c.steps);
    EXPECT_NEAR(overlap.overlapBetween(0, 1), c.expected, 1e-12) << c.name;
  }
}

TEST(CalculateImageOverlap, SubsetAndOutOfRangeNumbers) {
  Panorama pano;
  pano.appendImage(photo(0));
  pano.appendImage(photo(20));
  pano.appendImage(photo(40));
  CalculateImageOverlap overlap(pano);
  overlap.setImageSubset({2, 7});  // 7 is no image and is dropped
  overlap.computeOverlaps(10);
  EXPECT_EQ(overlap.overlapBetween(0, 0), 1.0);  // never computed
  EXPECT_EQ(overlap.overlapBetween(0, 1), 0.0);  // neither row computed
  EXPECT_GT(overlap.overlapBetween(1, 2), 0.0);  // row 2 counts for image 1 too
  EXPECT_EQ(overlap.overlappingImages(2), (UIntSet{0, 1}));
  EXPECT_EQ(overlap.overlappingImages(1), (UIntSet{2}));
  EXPECT_EQ(overlap.overlapBetween(0, 9), 0.0);
  EXPECT_EQ(overlap.overlappingImages(9), UIntSet{});

  // Without images even number 0 is out of range, and the query still returns an empty set.
  Panorama empty;
  CalculateImageOverlap none(empty);
  none.setImageSubset({0});
  none.computeOverlaps(10);
  EXPECT_EQ(none.overlappingImages(0), UIntSet{});
}

}  // namespace
