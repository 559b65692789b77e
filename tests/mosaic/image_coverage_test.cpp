#include <gtest/gtest.h>

#include <stdexcept>

#include "mosaic/ImageCoverage.h"
#include "tests/mosaic/mosaic_fixture.h"

using namespace ZerivBase;
using namespace ZerivBase::Mosaic;
using mosaic_test::boxMask;
using mosaic_test::croppedSource;
using mosaic_test::documentWith;
using mosaic_test::equirectPanorama;
using mosaic_test::equirectSource;

namespace {

struct Coverage {
  vigra::Rect2D region;
  vigra::BasicImage<unsigned char> mask;
  double scale = 0.0;
};

// An equirectangular width is kept even by the options' setter; these tests need odd ones too.
PanoramaOptions panorama(unsigned w, unsigned h) {
  PanoramaOptions o = equirectPanorama(w, h);
  o.width = w;
  o.outputRegion = vigra::Rect2D(0, 0, w, h);
  return o;
}

Coverage coverageOf(const SrcPanoImage& src, const PanoramaOptions& opts) {
  PTools::Transform t;
  t.initPanoToImage(src, opts);
  Coverage c;
  estimateImageCoverage(src, opts, t, c.region, c.mask, c.scale);
  return c;
}

}  // namespace

TEST(ImageCoverage, MiniatureSizes) {
  const struct {
    unsigned w, h;
    int cw, ch;
    double scale;
  } cases[] = {
      {2000, 1000, 180, 90, 0.09},
      {4000, 2000, 180, 90, 0.045},
      {1201, 600, 181, 90, 180.0 / 1201},
      {180, 90, 180, 90, 1.0},
  };
  for (const auto& c : cases) {
    const Coverage cov = coverageOf(equirectSource(c.w, c.h), panorama(c.w, c.h));
    EXPECT_EQ(c.cw, cov.mask.width()) << c.w << "x" << c.h;
    EXPECT_EQ(c.ch, cov.mask.height()) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(c.scale, cov.scale) << c.w << "x" << c.h;
    EXPECT_EQ(vigra::Rect2D(0, 0, c.w, c.h), cov.region) << c.w << "x" << c.h;
  }
}

// On a 180 x 90 panorama the miniature is the panorama, so the regions show the crop tests
// directly: covered pixels grown by one on every side.
TEST(ImageCoverage, RegionsFollowCropAndMasks) {
  const PanoramaOptions opts = equirectPanorama(180, 90);
  SrcPanoImage masked = equirectSource(180, 90);
  masked.addActiveMask(boxMask(-5, -5, 185, 95));
  SrcPanoImage halfMasked = equirectSource(180, 90);
  halfMasked.addActiveMask(boxMask(0, 0, 90, 90));
  const struct {
    const char* name;
    SrcPanoImage src;
    vigra::Rect2D region;
  } cases[] = {
      {"rectangle", croppedSource(180, 90, 1, vigra::Rect2D(60, 10, 120, 80)), vigra::Rect2D(59, 9, 121, 81)},
      {"rectangle off the source", croppedSource(180, 90, 1, vigra::Rect2D(200, 10, 300, 80)), vigra::Rect2D()},
      {"fully masked", masked, vigra::Rect2D()},
      {"half masked", halfMasked, vigra::Rect2D(89, 0, 180, 90)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.region, coverageOf(c.src, opts).region) << c.name;
}

// The coverage estimate counts a position exactly on the crop circle as covered (the
// geometric alpha does not). Column 120 of row 45 maps exactly onto the circle's right end.
TEST(ImageCoverage, CropCircleBoundaryIsCovered) {
  const SrcPanoImage src = croppedSource(180, 90, 2, vigra::Rect2D(60, 10, 120, 80));  // centre (90, 45), r 30
  PTools::Transform t;
  const PanoramaOptions opts = equirectPanorama(180, 90);
  t.initPanoToImage(src, opts);
  double xs, ys;
  ASSERT_TRUE(t.mapImageCoordinate(xs, ys, 120, 45));
  ASSERT_EQ(120.0, xs);
  ASSERT_EQ(45.0, ys);
  const Coverage cov = coverageOf(src, opts);
  EXPECT_EQ(122, cov.region.right());  // pixel 120 covered, grown to 121
}

TEST(ImageCoverage, RegionStaysInsideTheRegionOfInterestAndThePanorama) {
  PanoramaOptions opts = equirectPanorama(180, 90);
  opts.setOutputRegion(vigra::Rect2D(20, 10, 100, 60));
  EXPECT_EQ(vigra::Rect2D(20, 10, 100, 60), coverageOf(equirectSource(180, 90), opts).region);

  // One miniature pixel wide: always empty.
  opts.setOutputRegion(vigra::Rect2D(20, 10, 21, 60));
  EXPECT_EQ(vigra::Rect2D(), coverageOf(equirectSource(180, 90), opts).region);

  // The round-up of a 181-pixel miniature reaches past 1201; a region of interest that reaches
  // past the panorama must not carry the region with it.
  PanoramaOptions wide = panorama(1201, 600);
  wide.outputRegion = vigra::Rect2D(0, 0, 1300, 700);
  EXPECT_EQ(vigra::Rect2D(0, 0, 1201, 600), coverageOf(equirectSource(1201, 600), wide).region);
}

TEST(ImageCoverage, PanoramaWithoutPixelsIsRefused) {
  PanoramaOptions opts = equirectPanorama(180, 90);
  opts.height = 0;
  EXPECT_THROW(coverageOf(equirectSource(180, 90), opts), std::invalid_argument);
}

TEST(ImageCoverage, OutputRoisComeInAscendingImageNumber) {
  const PanoramaOptions opts = equirectPanorama(180, 90);
  std::vector<SrcPanoImage> images;
  for (int i = 0; i < 6; ++i)
    images.push_back(croppedSource(180, 90, 1, vigra::Rect2D(10 * i + 10, 20, 10 * i + 30, 40)));
  const auto pano = documentWith(images, opts);
  const std::vector<vigra::Rect2D> rois = estimateOutputRois(*pano, opts, {2, 0, 5});
  ASSERT_EQ(3u, rois.size());
  EXPECT_EQ(vigra::Rect2D(9, 19, 31, 41), rois[0]);
  EXPECT_EQ(vigra::Rect2D(29, 19, 51, 41), rois[1]);
  EXPECT_EQ(vigra::Rect2D(59, 19, 81, 41), rois[2]);
  EXPECT_EQ(rois[1], estimateOutputRoi(*pano, opts, 2));
}
