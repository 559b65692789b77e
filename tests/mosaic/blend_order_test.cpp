/*
 * Pins the order estimateBlendOrder gives images for blending: the lowest number in the set comes
 * first, and the others follow by how much they overlap it. Each test builds a document from
 * cropped footprints, runs the estimator and compares the vector it appends to. Bands fill the
 * full height of the panorama, so counting shared columns is enough to work out an expected order
 * by hand. A failed call must leave the vector empty if it was empty before.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

#include "mosaic/BlendOrder.h"
#include "tests/mosaic/mosaic_fixture.h"

using namespace ZerivBase;
using namespace ZerivBase::Mosaic;
using mosaic_test::croppedSource;
using mosaic_test::documentWith;
using mosaic_test::equirectPanorama;

namespace {

// Footprints are column bands of a 400 x 200 identity panorama.
SrcPanoImage band(int left, int right) { return croppedSource(400, 200, 1, vigra::Rect2D(left, 0, right, 200)); }

std::vector<unsigned> orderOf(const std::vector<SrcPanoImage>& images, const PanoramaOptions& opts,
                              std::set<unsigned> set = {}) {
  // An empty set means all images here, so a truly empty request has to go to estimateBlendOrder
  // directly, as EmptySetIsAnError does.
  if (set.empty())
    for (unsigned i = 0; i < images.size(); ++i) set.insert(i);
  const auto pano = documentWith(images, opts);
  std::vector<unsigned> order;
  estimateBlendOrder(*pano, opts, set, order);
  return order;
}

}  // namespace

TEST(BlendOrder, FirstImageThenByOverlapWithIt) {
  const PanoramaOptions opts = equirectPanorama(400, 200);
  // In the second case image 2 shares columns 100 to 200 with image 0, and image 1 only 150 to
  // 200, so 100 beats 50. Ties fall back to the image number, zero overlaps included, which is why
  // an empty first footprint leaves plain number order.
  const struct {
    const char* name;
    std::vector<SrcPanoImage> images;
    std::vector<unsigned> order;
  } cases[] = {
      {"one image", {band(0, 100)}, {0}},
      {"more overlap first", {band(0, 200), band(150, 400), band(100, 300)}, {0, 2, 1}},
      {"only 3 overlaps 0", {band(0, 100), band(200, 300), band(250, 350), band(50, 250)}, {0, 3, 1, 2}},
      {"equal overlaps by number, none last", {band(100, 200), band(0, 50), band(150, 250), band(50, 150)}, {0, 2, 3, 1}},
      {"empty first footprint", {croppedSource(400, 200, 1, vigra::Rect2D(500, 0, 600, 200)), band(0, 100), band(50, 150)},
       {0, 1, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.order, orderOf(c.images, opts)) << c.name;
}

TEST(BlendOrder, SubsetAndAppend) {
  const PanoramaOptions opts = equirectPanorama(400, 200);
  const std::vector<SrcPanoImage> images{band(0, 50), band(0, 200), band(300, 400), band(150, 400), band(100, 300)};
  const auto pano = documentWith(images, opts);
  const std::set<unsigned> set{1, 3, 4};
  // The 99 must survive, as results are appended. Image 4 shares 100 columns with image 1, image 3
  // only 50.
  std::vector<unsigned> order{99};
  estimateBlendOrder(*pano, opts, set, order);
  EXPECT_EQ((std::vector<unsigned>{99, 1, 4, 3}), order);
  EXPECT_EQ((std::set<unsigned>{1, 3, 4}), set);
}

// The run's options decide the footprints, not the ones stored in the document.
TEST(BlendOrder, UsesTheRunsOptions) {
  const std::vector<SrcPanoImage> images{band(0, 200), band(150, 400), band(100, 300)};
  PanoramaOptions stored = equirectPanorama(400, 200);
  stored.setHorizontalFov(10.0, false);  // a narrow rectilinear view of the middle: 1 and 2 both cover all of 0
  stored.setProjection(0);
  const auto pano = documentWith(images, stored);
  std::vector<unsigned> order;
  estimateBlendOrder(*pano, equirectPanorama(400, 200), {0, 1, 2}, order);
  EXPECT_EQ((std::vector<unsigned>{0, 2, 1}), order);
  // Cleared because the estimator appends. In the stored view 1 and 2 tie, so the number decides.
  order.clear();
  estimateBlendOrder(*pano, stored, {0, 1, 2}, order);
  EXPECT_EQ((std::vector<unsigned>{0, 1, 2}), order);
}

TEST(BlendOrder, EmptySetIsAnError) {
  const auto pano = documentWith({band(0, 10)}, equirectPanorama(400, 200));
  std::vector<unsigned> order;
  try {
    estimateBlendOrder(*pano, equirectPanorama(400, 200), {}, order);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("no images to stitch", e.what());
  }
  EXPECT_TRUE(order.empty());
}

// Image 0 is valid and only 7 is missing, so the empty vector also shows that no partial order is
// left behind.
TEST(BlendOrder, ImageMissingFromTheDocumentIsAnError) {
  const auto pano = documentWith({band(0, 10), band(5, 20)}, equirectPanorama(400, 200));
  std::vector<unsigned> order;
  EXPECT_ANY_THROW(estimateBlendOrder(*pano, equirectPanorama(400, 200), {0, 7}, order));
  EXPECT_TRUE(order.empty());
}
