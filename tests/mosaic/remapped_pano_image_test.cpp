/*
 * Takes a remapped image through its order of use: setupForImage() fixes region and sizes, then
 * remapImage(), computeGeometricAlpha() or computeCoordinateImages() produces pixels, alpha or
 * source positions. getPixel() and getMask() read back in panorama coordinates, whereas m_image
 * and m_mask are indexed from the region's corner. Where pixels are compared, source and panorama
 * have the same size and projection, so each panorama position maps to the same source position
 * and the expected footprints are simple conditions on x and y.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include <vigra/basicimage.hxx>
#include <vigra/error.hxx>
#include <vigra/rgbvalue.hxx>

#include "mosaic/RemappedPanoImage.h"
#include "mosaic/RemappedPanoImageImpl.h"
#include "tests/mosaic/mosaic_fixture.h"
#include "vigra_ext/CachedFileImageIterator.h"
#include "zeriv_utils/diagnostics.h"

using namespace ZerivBase;
using namespace ZerivBase::Mosaic;
using mosaic_test::boxMask;
using mosaic_test::croppedSource;
using mosaic_test::equirectPanorama;
using mosaic_test::equirectSource;

namespace {

using Grey = vigra::BasicImage<unsigned char>;
using GreyRemapped = RemappedPanoImage<Grey, Grey>;
using RgbCached = vigra::CachedFileImage<vigra::RGBValue<unsigned char>>;
using CachedMask = vigra::CachedFileImage<unsigned char>;
using CachedRemapped = RemappedPanoImage<RgbCached, CachedMask>;

// Twice as wide as high, the shape of a full equirectangular panorama; source and panorama share
// it.
constexpr int W = 64;
constexpr int H = 32;
// Nearest-neighbour lookup keeps neighbouring source pixels from blending, so the values can be
// compared to within one step.
constexpr int nearest = 6;

// Distinct values, away from the ends of the range.
unsigned char sourceValue(int x, int y) { return static_cast<unsigned char>(20 + (x * 3 + y * 5) % 200); }

// The values run from 20 to 219, so even when shifted by one a covered pixel cannot be taken for
// the 0 expected outside.
Grey sourceImage() {
  Grey img(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) img(x, y) = sourceValue(x, y);
  return img;
}

// The const parameter makes vigra hand out const iterators. The range only refers to the image,
// which must outlive it.
GreyRemapped::SourceRange range(const Grey& g) { return vigra::srcImageRange(g); }

// Every pixel of the remapped image against the source: inside the footprint the value (the
// photometric round trip may move it by one) and the alpha given (255 when it says true),
// outside alpha 0 and value 0.
template <class Inside>
void expectFootprint(const GreyRemapped& r, Inside inside) {
  int wrong = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      // inside may return bool or int: a bool is scaled to 0 or 255, an int is already the
      // expected alpha, as needed for the soft edge of a circle.
      int alpha = static_cast<int>(inside(x, y));
      if constexpr (std::is_same_v<decltype(inside(x, y)), bool>) alpha *= 255;
      const bool in = alpha > 0;
      const int value = r.getPixel(x, y);
      const int mask = r.getMask(x, y);
      if (in ? (mask != alpha || std::abs(value - sourceValue(x, y)) > 1) : (mask != 0 || value != 0)) {
        // Only the first four bad pixels are printed; the total is checked at the end.
        if (++wrong < 5) ADD_FAILURE() << "at " << x << "," << y << ": value " << value << " mask " << mask;
      }
    }
  }
  EXPECT_EQ(0, wrong);
}

}  // namespace

// An empty region, also one whose right edge 5 lies left of its left edge 10, still gets 1 x 1
// images, so pixel (0, 0) exists. In the last case 3990 to 4012 is cut at 4000, which leaves 10
// columns.
TEST(RemappedPanoImage, SetupSizesToTheRegionAndEmptyRegionsToOnePixel) {
  const PanoramaOptions opts;  // 4000 x 2000
  const struct {
    vigra::Rect2D region;
    vigra::Size2D size;
  } cases[] = {
      {vigra::Rect2D(100, 50, 2100, 1050), vigra::Size2D(2000, 1000)},
      {vigra::Rect2D(0, 0, 0, 0), vigra::Size2D(1, 1)},
      {vigra::Rect2D(10, 10, 5, 20), vigra::Size2D(1, 1)},
      // Regions reaching past the panorama are clipped to it.
      {vigra::Rect2D(3990, 1990, 4012, 2010), vigra::Size2D(10, 10)},
  };
  for (const auto& c : cases) {
    GreyRemapped r;
    r.setupForImage(equirectSource(4000, 3000), opts, c.region);
    EXPECT_EQ(c.size, r.m_image.size()) << c.region;
    EXPECT_EQ(c.size, r.m_mask.size()) << c.region;
  }
}

// The whole panorama is requested, but the region of interest lies inside it, so the stored region
// is the intersection of the two.
TEST(RemappedPanoImage, SetupClipsToTheRegionOfInterest) {
  PanoramaOptions opts = equirectPanorama(W, H);
  opts.setOutputRegion(vigra::Rect2D(10, 5, 40, 20));
  GreyRemapped r;
  r.setupForImage(equirectSource(W, H), opts, vigra::Rect2D(0, 0, W, H));
  EXPECT_EQ(vigra::Rect2D(10, 5, 40, 20), r.roi());
}

TEST(RemappedPanoImage, RejectsAPanoramaWithoutPixels) {
  PanoramaOptions opts = equirectPanorama(W, H);
  opts.width = 0;
  GreyRemapped r;
  EXPECT_THROW(r.setupForImage(equirectSource(W, H), opts, vigra::Rect2D(0, 0, 10, 10)), std::invalid_argument);
}

// Identity geometry: the footprint is exactly the crop, with and without the source's alpha.
TEST(RemappedPanoImage, IdentityRemapFollowsCropAndMasks) {
  const Grey src = sourceImage();
  Grey opaque(W, H, static_cast<unsigned char>(255));
  const PanoramaOptions opts = equirectPanorama(W, H);
  AppBase::DummyMultiProgressDisplay progress;

  // The rectangle keeps what lies inside it, while the mask below removes what it covers.
  SrcPanoImage rect = croppedSource(W, H, 1, vigra::Rect2D(10, 4, 50, 28));
  SrcPanoImage masked = equirectSource(W, H);
  masked.addActiveMask(boxMask(20, 10, 30, 20));
  SrcPanoImage circle = croppedSource(W, H, 2, vigra::Rect2D(12, 0, 44, 32));  // centre (28, 16), radius 16
  const auto inRect = [](int x, int y) { return x >= 10 && x < 50 && y >= 4 && y < 28; };
  const auto outsideMask = [](int x, int y) { return !(x >= 20 && x < 30 && y >= 10 && y < 20); };
  // The circle's alpha fades over its last three pixels.
  const auto inCircle = [](int x, int y) {
    // One step per pixel of distance: 13 gives 255, 14 gives 191, 15 gives 128 and 16 gives 64.
    // Beyond 16 the alpha is 0, so the fade ends abruptly at the circle.
    const double d = std::hypot(x - 28.0, y - 16.0);
    if (d > 16) return 0;
    return d <= 13 ? 255 : std::max(1, static_cast<int>(std::floor(255 * (17 - d) / 4 + 0.5)));
  };

  // The source alpha is opaque everywhere, so both overloads of remapImage() must give the same
  // footprints.
  for (bool withAlpha : {false, true}) {
    SCOPED_TRACE(withAlpha ? "with source alpha" : "without source alpha");
    const auto remap = [&](const SrcPanoImage& desc, GreyRemapped& r) {
      r.setupForImage(desc, opts, vigra::Rect2D(0, 0, W, H));
      if (withAlpha)
        r.remapImage(range(src), vigra::srcImage(opaque), nearest, progress);
      else
        r.remapImage(range(src), nearest, progress);
    };
    GreyRemapped a, b, c, d;
    remap(rect, a);
    expectFootprint(a, inRect);
    remap(masked, b);
    expectFootprint(b, outsideMask);
    remap(circle, c);
    expectFootprint(c, inCircle);
    remap(equirectSource(W, H), d);
    expectFootprint(d, [](int, int) { return true; });
  }
  // Every remap has to close the progress tasks it opened.
  EXPECT_TRUE(progress.taskStack().empty());
}

// The region places the remapped image: pixel (0, 0) comes from panorama (left, top).
TEST(RemappedPanoImage, RegionOffsetsTheRemap) {
  const Grey src = sourceImage();
  AppBase::DummyMultiProgressDisplay progress;
  GreyRemapped r;
  // The region is 16 x 16, so its last pixel (15, 15) comes from panorama position (35, 23).
  r.setupForImage(equirectSource(W, H), equirectPanorama(W, H), vigra::Rect2D(20, 8, 36, 24));
  r.remapImage(range(src), nearest, progress);
  ASSERT_EQ(vigra::Size2D(16, 16), r.m_image.size());
  EXPECT_NEAR(sourceValue(20, 8), r.m_image(0, 0), 1);
  EXPECT_NEAR(sourceValue(35, 23), r.m_image(15, 15), 1);
  // getMask() takes panorama coordinates and answers 0 outside the region, where the mask image
  // has no pixel.
  EXPECT_EQ(0, r.getMask(19, 8));  // outside the region
}

TEST(RemappedPanoImage, CachedRemapMatchesTheFootprint) {
  RgbCached src(W, H);
  CachedMask srcAlpha(W, H);
  {
    // The cached images are filled row by row through their iterators, image and alpha in step.
    auto row = src.upperLeft();
    auto arow = srcAlpha.upperLeft();
    for (int y = 0; y < H; ++y, ++row.y, ++arow.y) {
      auto p = row.rowIterator();
      auto a = arow.rowIterator();
      for (int x = 0; x < W; ++x, ++p, ++a) {
        *p = vigra::RGBValue<unsigned char>(sourceValue(x, y), 100, 50);
        *a = 255;
      }
    }
  }
  // The source range and alpha are built from const iterators, which the cached images give only
  // through a const reference.
  const RgbCached& csrc = src;
  const CachedMask& calpha = srcAlpha;
  AppBase::DummyMultiProgressDisplay progress;
  for (bool withAlpha : {false, true}) {
    CachedRemapped r;
    r.setupForImage(croppedSource(W, H, 1, vigra::Rect2D(8, 8, 40, 24)), equirectPanorama(W, H),
                    vigra::Rect2D(0, 0, W, H));
    const CachedRemapped::SourceRange s(csrc.upperLeft(), csrc.lowerRight(), csrc.accessor());
    if (withAlpha)
      r.remapImage(s, CachedRemapped::SourceAlpha(calpha.upperLeft(), calpha.accessor()), nearest, progress);
    else
      r.remapImage(s, nearest, progress);
    int wrong = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const bool in = x >= 8 && x < 40 && y >= 8 && y < 24;
        if (r.getMask(x, y) != (in ? 255 : 0)) ++wrong;
        // Only red varies with the position; green and blue are constant, so red alone tells
        // whether the right source pixel was fetched.
        if (in && std::abs(r.getPixel(x, y).red() - sourceValue(x, y)) > 1) ++wrong;
      }
    EXPECT_EQ(0, wrong) << (withAlpha ? "with alpha" : "without alpha");
  }
}

// The source has 63 columns where the description says 64. The message is checked too, which is
// why the exception is caught by hand.
TEST(RemappedPanoImage, SourceOfTheWrongSizeIsRefused) {
  const Grey src(W - 1, H);
  AppBase::DummyMultiProgressDisplay progress;
  GreyRemapped r;
  r.setupForImage(equirectSource(W, H), equirectPanorama(W, H), vigra::Rect2D(0, 0, W, H));
  try {
    r.remapImage(range(src), nearest, progress);
    FAIL() << "no exception";
  } catch (const vigra::PreconditionViolation& e) {
    EXPECT_NE(std::string::npos,
              std::string(e.what()).find("RemappedPanoImage<RemapImage,AlphaImage>::remapImage(): image sizes not consistent"));
  }
  // An empty region checks nothing.
  GreyRemapped empty;
  // With an empty region the same mismatched source is accepted, because the remap has nothing to
  // read from it.
  empty.setupForImage(equirectSource(W, H), equirectPanorama(W, H), vigra::Rect2D(0, 0, 0, 0));
  EXPECT_NO_THROW(empty.remapImage(range(src), nearest, progress));
  EXPECT_EQ(vigra::Size2D(1, 1), empty.m_image.size());
}

TEST(RemappedPanoImage, UnknownInterpolatorIsAnError) {
  const Grey src = sourceImage();
  AppBase::DummyMultiProgressDisplay progress;
  GreyRemapped r;
  r.setupForImage(equirectSource(W, H), equirectPanorama(W, H), vigra::Rect2D(0, 0, W, H));
  EXPECT_THROW(r.remapImage(range(src), 8, progress), std::invalid_argument);
  // The refused call leaves the mask at 0, so the region does not look covered.
  EXPECT_EQ(0, r.getMask(5, 5));
}

// The graphics-card switch: the region keeps its width and the remap runs here, with a warning.
TEST(RemappedPanoImage, GpuSwitchRemapsOnTheProcessor) {
  const Grey src = sourceImage();
  PanoramaOptions opts = equirectPanorama(W, H);
  opts.remapOnGpu = true;
  AppBase::DummyMultiProgressDisplay progress;
  std::ostringstream diag;
  // The warning is captured in a local stream. The previous stream has to be put back before diag
  // goes out of scope, or later messages would go to a destroyed object.
  std::ostream* previous = zeriv_utils::setDiagnosticStream(&diag);
  // Rearms the warning, so the test does not depend on whether an earlier remap in the same
  // process has already given it.
  resetGpuRemapWarning();
  GreyRemapped r;
  r.setupForImage(equirectSource(W, H), opts, vigra::Rect2D(3, 0, 16, H));
  r.remapImage(range(src), nearest, progress);
  zeriv_utils::setDiagnosticStream(previous);
  EXPECT_EQ(vigra::Rect2D(3, 0, 16, H), r.roi());
  // 16 - 3 = 13 columns: the width is not rounded to some multiple for the graphics card.
  EXPECT_EQ(13, r.m_image.width());
  EXPECT_EQ(255, r.getMask(10, 10));
  EXPECT_NEAR(sourceValue(10, 10), r.getPixel(10, 10), 1);
  const std::string text = diag.str();
  EXPECT_EQ(0u, text.find("WARN: "));
  // One line break means that a single remap warns once.
  EXPECT_EQ(1, std::count(text.begin(), text.end(), '\n'));
}

// The geometric alpha rounds the source position and tests the crop circle strictly.
TEST(RemappedPanoImage, GeometricAlphaUsesTheStrictCircle) {
  GreyRemapped r;
  // The crop 100 x 80 gives a circle centred at (50, 40) with radius 40, the half of its shorter
  // side. (50, 80) and (90, 40) are exactly 40 away and count as outside; one pixel further in, at
  // distance 39, the alpha is 255.
  r.setupForImage(croppedSource(200, 100, 2, vigra::Rect2D(0, 0, 100, 80)), equirectPanorama(200, 100),
                  vigra::Rect2D(0, 0, 200, 100));
  r.computeGeometricAlpha();
  EXPECT_EQ(0, r.getMask(50, 80));  // on the circle
  EXPECT_EQ(255, r.getMask(50, 79));
  EXPECT_EQ(255, r.getMask(50, 40));
  EXPECT_EQ(0, r.getMask(0, 0));
  EXPECT_EQ(0, r.getMask(90, 40));  // on the circle's right end
  EXPECT_EQ(255, r.getMask(89, 40));
}

TEST(RemappedPanoImage, GeometricAlphaHonoursMasksAndLeavesEmptyRegionsAlone) {
  SrcPanoImage src = equirectSource(W, H);
  // The mask covers columns 0 to 9, so 9 and 10 are the two sides of its edge.
  src.addActiveMask(boxMask(0, 0, 10, H));
  GreyRemapped r;
  r.setupForImage(src, equirectPanorama(W, H), vigra::Rect2D(0, 0, W, H));
  r.computeGeometricAlpha();
  EXPECT_EQ(0, r.getMask(9, 5));
  EXPECT_EQ(255, r.getMask(10, 5));

  GreyRemapped empty;
  empty.setupForImage(src, equirectPanorama(W, H), vigra::Rect2D(5, 5, 5, 9));
  // The marker shows that an empty region's placeholder pixel is not touched.
  empty.m_mask(0, 0) = 42;
  empty.computeGeometricAlpha();
  EXPECT_EQ(vigra::Size2D(1, 1), empty.m_mask.size());
  EXPECT_EQ(42, empty.m_mask(0, 0));
}

TEST(RemappedPanoImage, CoordinateImagesHoldTheSourcePositions) {
  GreyRemapped r;
  r.setupForImage(equirectSource(W, H), equirectPanorama(W, H), vigra::Rect2D(4, 2, 20, 12));
  vigra::BasicImage<unsigned short> xs, ys;
  // The call sizes both images to the region, 16 x 10 here. With identity geometry each holds the
  // panorama coordinate itself, so the last pixel gives 4 + 15 = 19 and 2 + 9 = 11.
  r.computeCoordinateImages(xs, ys);
  ASSERT_EQ(vigra::Size2D(16, 10), xs.size());
  ASSERT_EQ(vigra::Size2D(16, 10), ys.size());
  EXPECT_EQ(4, xs(0, 0));
  EXPECT_EQ(2, ys(0, 0));
  EXPECT_EQ(19, xs(15, 9));
  EXPECT_EQ(11, ys(15, 9));

  // Positions are rounded with halves going up and then held within 0 to 65535. Without the clamp,
  // converting -1.0 or 1e9 to unsigned short would be undefined.
  const struct {
    double in;
    unsigned short out;
  } conversions[] = {{-0.4, 0}, {-1.0, 0}, {65535.2, 65535}, {1e9, 65535}, {12.5, 13}, {12.49, 12}, {0.0, 0}};
  for (const auto& c : conversions) EXPECT_EQ(c.out, detail::coordinateValue(c.in)) << c.in;
}
