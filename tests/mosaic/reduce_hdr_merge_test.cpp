// The HDR merge: the accumulator's rules per pixel, the reduction over remapped images and
// the stored result of each pixel type.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <vigra/imageinfo.hxx>

#include "mosaic/reduce/HdrMergeAccumulator.h"
#include "mosaic/reduce/HdrMergeStitch.h"
#include "mosaic/reduce/ReduceStitcherImpl.h"
#include "platform/run_temp_dir.h"
#include "tests/mosaic/mosaic_fixture.h"

using namespace ZerivBase;
using namespace ZerivBase::Mosaic;
using namespace mosaic_test;

namespace {

using Samples = std::vector<std::pair<double, unsigned char>>;

// Each case runs on an accumulator that has already seen a pixel, as happens when one accumulator
// serves a whole image. If reset() kept anything of it, the uncovered case would no longer give 0.
double merge(const Samples& samples) {
  HdrMergeAccumulator<double> acc;
  acc.accumulate(999.0, 100);  // a previous pixel, forgotten by the reset
  acc.reset();
  for (const auto& s : samples) acc.accumulate(s.first, s.second);
  return acc.result();
}

}  // namespace

// A sample's weight peaks at the middle of the mask range and falls to zero at 255: masks 64 and
// 191 both weigh 64/255, mask 1 weighs 1/255 and mask 128 weighs 127/255. The last case is
// therefore 100 * 127 / 128 = 99.21875. When all weights are zero there is no mean to form, and
// the darkest sample is the result.
TEST(HdrMergeAccumulator, MergesByTheRulesOfThePixel) {
  const struct {
    const char* name;
    Samples samples;
    double expected;
  } cases[] = {
      {"one mid-range sample", {{40.0, 128}}, 40.0},
      {"equal weights give the mean", {{10.0, 64}, {30.0, 191}}, 20.0},
      {"uncovered", {}, 0.0},
      {"all saturated give the darkest", {{50.0, 255}, {20.0, 255}, {70.0, 255}}, 20.0},
      {"a saturated sample has no weight", {{50.0, 255}, {20.0, 128}}, 20.0},
      {"weights follow the mask", {{0.0, 1}, {100.0, 128}}, 100.0 * (127.0 / 255.0) / (1.0 / 255.0 + 127.0 / 255.0)},
  };
  for (const auto& c : cases) EXPECT_NEAR(merge(c.samples), c.expected, 1e-9) << c.name;
}

// Both samples are saturated, so the darker one is taken. The components of (9, 1, 1) add up to 11
// and those of (5, 6, 5) to 16, so a level based on the sum or the mean would pick the other
// sample.
TEST(HdrMergeAccumulator, RgbLevelIsTheLargestComponentAndFloatStaysFloat) {
  HdrMergeAccumulator<vigra::RGBValue<float>> acc;
  acc.accumulate(vigra::RGBValue<float>(9, 1, 1), 255);
  acc.accumulate(vigra::RGBValue<float>(5, 6, 5), 255);  // level 6 < 9: the darker one
  EXPECT_EQ(acc.result(), vigra::RGBValue<float>(5, 6, 5));
  static_assert(std::is_same_v<HdrMergeValue<float>::type, float>);
  // Integer samples are accumulated in double, so fractions survive until the final rounding.
  static_assert(std::is_same_v<HdrMergeValue<short>::type, double>);
  static_assert(std::is_same_v<HdrMergeValue<vigra::RGBValue<unsigned char>>::type, vigra::RGBValue<double>>);
}

// Rounding comes before clamping: 255.6 would round to 256 and is held at 255. Halves move away
// from zero on both sides, so -2.5 becomes -3. RGB pixels are treated component by component, and
// float pixels are neither rounded nor clamped.
TEST(HdrMergeResult, IntegerPixelsRoundHalfAwayAndClamp) {
  using detail::toPanoramaPixel;
  EXPECT_EQ(toPanoramaPixel<unsigned char>(127.5), 128);
  EXPECT_EQ(toPanoramaPixel<unsigned char>(255.6), 255);
  EXPECT_EQ(toPanoramaPixel<unsigned char>(-0.4), 0);
  EXPECT_EQ(toPanoramaPixel<short>(-2.5), -3);
  EXPECT_EQ(toPanoramaPixel<short>(40000.0), 32767);
  EXPECT_EQ((toPanoramaPixel<vigra::RGBValue<unsigned short>>(vigra::RGBValue<double>(-1, 1.5, 7e6))),
            (vigra::RGBValue<unsigned short>(0, 2, 65535)));
  EXPECT_EQ(toPanoramaPixel<float>(0.25f), 0.25f);
}

namespace {

// Each image: a constant value over its crop, with one mask value; image regions come from
// the stitcher.
template <class Image, class Alpha>
class ConstantRemapper : public SingleImageRemapper<Image, Alpha> {
 public:
  using Remapped = RemappedPanoImage<Image, Alpha>;

  Remapped* loadAndRemap(const PanoramaData& pano, const PanoramaOptions&, unsigned imageNumber, vigra::Rect2D region,
                         AppBase::MultiProgressDisplay& progress) override {
    // The stitcher must have its own progress task open by the time it asks for the first image.
    EXPECT_EQ(progress.taskStack().back().shortMessage, "Stitching");
    // Thrown before anything is allocated or counted, so live then tells only about the images
    // loaded earlier.
    if (imageNumber == failOn) throw std::runtime_error("unreadable");
    auto r = std::make_unique<Remapped>();
    r->setROI(region);
    const vigra::Rect2D crop = pano.imageAt(imageNumber).getCropRect();
    const auto image = r->m_image.upperLeft();  // reaches cached images too
    const auto mask = r->m_mask.upperLeft();
    // x and y are panorama coordinates, while the iterators start at the region's corner. An empty
    // region skips the loop, yet the image still counts as loaded and has to be released.
    for (int y = region.top(); y < region.bottom(); ++y)
      for (int x = region.left(); x < region.right(); ++x) {
        const bool inside = crop.contains(vigra::Point2D(x, y));
        // The value is also written outside the crop, where the mask is 0, so a reduction that
        // ignored the mask would show up in the result.
        image(x - region.left(), y - region.top()) = values.at(imageNumber);
        mask(x - region.left(), y - region.top()) = inside ? masks.at(imageNumber) : 0;
      }
    loaded.push_back(imageNumber);
    ++live;
    return r.release();
  }
  void releaseRemapped(Remapped* r) override {
    delete r;
    --live;
  }

  // values and masks are indexed by image number; at() throws when an entry is missing for a pixel
  // that is written.
  std::vector<typename Image::value_type> values;
  std::vector<unsigned char> masks;
  std::vector<unsigned> loaded;
  unsigned failOn = ~0u;
  // Loads minus releases: zero after a run means that as many images were given back as were
  // handed out.
  int live = 0;
};

// The panorama is 60 x 20, and only columns 20 to 29 are covered by two images, so that is where
// merging shows.
class ReduceStitcherTest : public ::testing::Test {
 protected:
  using Grey = vigra::BasicImage<unsigned char>;
  using Float = vigra::BasicImage<float>;

  // Image 0 covers columns 0..29, image 1 columns 20..39, image 2 lies off its source (an
  // empty region), image 3 covers 50..59 with mask 0 everywhere.
  ReduceStitcherTest() {
    std::vector<SrcPanoImage> images;
    const vigra::Rect2D crops[] = {vigra::Rect2D(0, 0, 30, 20), vigra::Rect2D(20, 0, 40, 20),
                                   vigra::Rect2D(300, 0, 400, 20), vigra::Rect2D(50, 0, 60, 20)};
    for (const auto& c : crops) images.push_back(croppedSource(60, 20, 1, c));
    pano = documentWith(images, opts);
  }

  PanoramaOptions opts = equirectPanorama(60, 20);
  std::unique_ptr<Panorama> pano;
  AppBase::DummyMultiProgressDisplay progress;
};

}  // namespace

TEST_F(ReduceStitcherTest, ReducesEveryPixelOverTheImagesThatCoverIt) {
  ConstantRemapper<Float, Grey> remapper;
  remapper.values = {10.0f, 30.0f, 99.0f, 77.0f};
  remapper.masks = {64, 191, 128, 0};
  // Both targets start with values no result has, so columns 45 and 55 prove that uncovered pixels
  // are written as 0 and not merely left alone.
  Float panorama(60, 20, 5.0f);
  Grey alpha(60, 20, 7);
  ReduceStitcher<Float, Grey> stitcher(*pano, progress);
  HdrMergeAccumulator<float> acc;
  stitcher.reduceImages(opts, {0, 1, 2, 3}, vigra::destImageRange(panorama), vigra::destImage(alpha), remapper, acc);

  EXPECT_EQ(remapper.loaded, (std::vector<unsigned>{0, 1, 2, 3}));  // the empty one as well
  EXPECT_EQ(remapper.live, 0);
  EXPECT_TRUE(progress.taskStack().empty());
  // In column 25 masks 64 and 191 weigh the same, so 10 and 30 merge to 20. Column 45 has no
  // image, and column 55 has only image 3, whose zero mask does not count as coverage.
  const struct {
    int x;
    float value;
    int alpha;
  } expected[] = {{0, 10.0f, 255}, {25, 20.0f, 255}, {35, 30.0f, 255}, {45, 0.0f, 0}, {55, 0.0f, 0}};
  for (const auto& e : expected) {
    EXPECT_FLOAT_EQ(panorama(e.x, 10), e.value) << e.x;
    EXPECT_EQ(alpha(e.x, 10), e.alpha) << e.x;
  }
}

// Image 0 is already loaded when image 1 throws. The exception must reach the caller, but only
// after image 0 has been released and the progress task closed.
TEST_F(ReduceStitcherTest, FailedLoadGivesBackWhatWasRemapped) {
  ConstantRemapper<Float, Grey> remapper;
  remapper.values = {10.0f, 30.0f, 99.0f, 77.0f};
  remapper.masks = {64, 191, 128, 0};
  remapper.failOn = 1;
  Float panorama(60, 20);
  Grey alpha(60, 20);
  ReduceStitcher<Float, Grey> stitcher(*pano, progress);
  HdrMergeAccumulator<float> acc;
  EXPECT_THROW(stitcher.reduceImages(opts, {0, 1, 2}, vigra::destImageRange(panorama), vigra::destImage(alpha),
                                     remapper, acc),
               std::runtime_error);
  EXPECT_EQ(remapper.live, 0);
  EXPECT_TRUE(progress.taskStack().empty());
}

TEST_F(ReduceStitcherTest, HdrMergeWritesOneFileWithAlpha) {
  using Rgb = vigra::BasicImage<vigra::RGBValue<float>>;
  ConstantRemapper<Rgb, Grey> remapper;
  remapper.values = {vigra::RGBValue<float>(0.1f), vigra::RGBValue<float>(0.3f), vigra::RGBValue<float>(0.0f),
                     vigra::RGBValue<float>(0.0f)};
  remapper.masks = {128, 128, 128, 0};
  // The format number decides the extension added to the base. EXR and TIFF carry the alpha as an
  // extra band, the .hdr file has none.
  const struct {
    int format;
    const char* file;
    int extraBands;
  } cases[] = {{18, "hdr_merge.exr", 1}, {16, "hdr_merge.hdr", 0}, {2, "hdr_merge.tif", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    opts.outputFormat = c.format;
    opts.outputMode = 1;
    opts.outputPixelType = "FLOAT";
    const std::string base = (platform::runTempDir() / "hdr_merge").string();
    stitchHdrMerge<Rgb, Grey>(*pano, opts, progress, base, {0, 1}, remapper);
    EXPECT_EQ(remapper.live, 0);
    // Reading the header back also proves that the file exists under the expected name, since
    // opening a missing file throws.
    vigra::ImageImportInfo info((platform::runTempDir() / c.file).string().c_str());
    EXPECT_EQ(info.numExtraBands(), c.extraBands);
    EXPECT_EQ(info.width(), 60);
  }
}

TEST_F(ReduceStitcherTest, ZeroSizedPanoramaIsRefusedBeforeLoading) {
  ConstantRemapper<Float, Grey> remapper;
  // The width is assigned directly, without going through a setter.
  opts.width = 0;
  ReduceStitcher<Float, Grey> stitcher(*pano, progress);
  HdrMergeAccumulator<float> acc;
  EXPECT_THROW(stitcher.stitch(opts, {0}, "x", remapper, acc), std::exception);
  EXPECT_TRUE(remapper.loaded.empty());
}

TEST_F(ReduceStitcherTest, DiskCachedImagesReduceThroughTheBlockCache) {
  using Cached = vigra::CachedFileImage<vigra::RGBValue<short>>;
  using CachedMask = vigra::CachedFileImage<unsigned char>;
  using V = vigra::RGBValue<short>;
  ConstantRemapper<Cached, CachedMask> remapper;
  remapper.values = {V(-10, 0, 5), V(-5, 3, 10), V(0, 0, 0), V(0, 0, 0)};
  remapper.masks = {64, 191, 128, 0};
  Cached panorama(60, 20);
  CachedMask alpha(60, 20);
  ReduceStitcher<Cached, CachedMask> stitcher(*pano, progress);
  // The accumulator works on double components although the images hold short; the conversion back
  // happens when the pixel is stored.
  HdrMergeAccumulator<vigra::RGBValue<double>> acc;
  stitcher.reduceImages(opts, {0, 1}, vigra::destImageRange(panorama), vigra::destImage(alpha), remapper, acc);
  // Reading through const references selects the const iterators of the cached images.
  const Cached& p = panorama;
  const CachedMask& a = alpha;
  EXPECT_EQ(p.upperLeft()(25, 3), V(-8, 2, 8));  // (-7.5, 1.5, 7.5) rounded half away from zero
  EXPECT_EQ(p.upperLeft()(5, 3), V(-10, 0, 5));
  EXPECT_EQ(a.upperLeft()(45, 3), 0);
  EXPECT_EQ(a.upperLeft()(35, 3), 255);
}
