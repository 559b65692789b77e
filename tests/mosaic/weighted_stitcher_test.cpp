// The weighted stitcher: output names and formats, the guarded blend, and the seam between
// two overlapping images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <vigra/imageinfo.hxx>
#include <vigra/impex.hxx>

#include "mosaic/weighted/SingleFileOutput.h"
#include "mosaic/weighted/WeightedStitcherImpl.h"
#include "platform/run_temp_dir.h"
#include "tests/mosaic/mosaic_fixture.h"
#include "zeriv_utils/diagnostics.h"

using namespace ZerivBase;
using namespace ZerivBase::Mosaic;
using namespace mosaic_test;

namespace {

// Remaps by the identity geometry: the image's value function over the stitcher's region,
// the mask 255 inside the image's crop rectangle.
template <class Image, class Alpha>
class SyntheticRemapper : public SingleImageRemapper<Image, Alpha> {
 public:
  using Remapped = RemappedPanoImage<Image, Alpha>;
  using Value = typename Image::value_type;

  Remapped* loadAndRemap(const PanoramaData& pano, const PanoramaOptions&, unsigned imageNumber, vigra::Rect2D region,
                         AppBase::MultiProgressDisplay&) override {
    // The unique_ptr owns the image until the release at the end, so an exception from setROI or
    // the value function does not leak it.
    auto r = std::make_unique<Remapped>();
    r->setROI(region);
    const vigra::Rect2D crop = pano.imageAt(imageNumber).getCropRect();
    const auto image = r->m_image.upperLeft();  // reaches cached images too
    const auto mask = r->m_mask.upperLeft();
    for (int y = region.top(); y < region.bottom(); ++y)
      for (int x = region.left(); x < region.right(); ++x) {
        // The value function and the crop use panorama coordinates, but storage starts at the
        // region's corner. In a region starting at column 20, panorama column 25 is stored in
        // column 5.
        image(x - region.left(), y - region.top()) = value(imageNumber, x, y);
        mask(x - region.left(), y - region.top()) = crop.contains(vigra::Point2D(x, y)) ? 255 : 0;
      }
    // The list may be shorter than the image set; images beyond its end keep an empty profile.
    if (imageNumber < profiles.size()) r->iccProfile = profiles[imageNumber];
    order.push_back(imageNumber);
    ++live;
    return r.release();
  }
  void releaseRemapped(Remapped* r) override {
    delete r;
    --live;
  }

  // By default each image is flat, with 10 for image 0, 20 for image 1 and 30 for image 2, so a
  // pixel's value tells which image it came from.
  std::function<Value(unsigned, int, int)> value = [](unsigned i, int, int) { return Value(10 * (i + 1)); };
  std::vector<vigra::ImageImportInfo::ICCProfile> profiles;
  std::vector<unsigned> order;
  int live = 0;
};

// Throws a precondition violation as the n-th seam computation starts (counting from 1),
// leaving the task stack as it was.
class FailingSeamProgress : public AppBase::DummyMultiProgressDisplay {
 public:
  explicit FailingSeamProgress(int failAt) : failAt_(failAt) {}

 protected:
  void taskAdded() override {
    // The new task is already at the back of the stack here. The count goes up only for tasks
    // named "blend mask", because the first condition short-circuits the second, and since it
    // keeps rising the exception is thrown just once.
    if (tasks.back().shortMessage != "blend mask" || ++seams_ != failAt_) return;
    // The throw leaves the caller without a chance to pop this task, so it is removed here.
    // Otherwise the tests' check for an empty stack would fail.
    tasks.pop_back();
    throw vigra::PreconditionViolation("injected blend failure");
  }

 private:
  int failAt_;
  int seams_ = 0;
};

// Redirects the diagnostic stream into a string for the lifetime of the object and then restores
// the previous stream. The buffer is declared first, so it is constructed before its address is
// handed out, and the destructor restores the stream before the buffer is destroyed.
class CaptureDiagnostics {
 public:
  CaptureDiagnostics() : previous_(zeriv_utils::setDiagnosticStream(&text_)) {}
  ~CaptureDiagnostics() { zeriv_utils::setDiagnosticStream(previous_); }
  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::ostream* previous_;
};

// Each source has the size of the panorama and a rectangular crop, so with the identity geometry
// the crop rectangles can be read directly as panorama regions.
std::unique_ptr<Panorama> documentOfCrops(const std::vector<vigra::Rect2D>& crops, const PanoramaOptions& opts) {
  std::vector<SrcPanoImage> images;
  for (const auto& c : crops) images.push_back(croppedSource(int(opts.width), int(opts.height), 1, c));
  return documentWith(images, opts);
}

}  // namespace

TEST(WeightedOutputName, FollowsTheFormatsExtension) {
  // An extension counts as present regardless of case, and is then replaced by the lower-case
  // form. Anything else is kept and extended, so "pano.jpeg" becomes "pano.jpeg.jpg", and the dot
  // in the directory "out.d" is not taken for an extension.
  const struct {
    const char* base;
    const char* extension;
    const char* file;
  } cases[] = {
      {"pano", "jpg", "pano.jpg"},           {"pano.JPG", "jpg", "pano.jpg"},
      {"pano.jpeg", "jpg", "pano.jpeg.jpg"}, {"pano.tif", "jpg", "pano.tif.jpg"},
      {"out.d\\pano", "jpg", "out.d\\pano.jpg"}, {"pano.TIF", "tif", "pano.tif"},
      {"pano.jpg", "tif", "pano.jpg.tif"},   {"out.d/pano", "tif", "out.d/pano.tif"},
  };
  for (const auto& c : cases) EXPECT_EQ(singleOutputFileName(c.base, c.extension), c.file) << c.base;
}

TEST(WeightedExportInfo, JpegQualityIsClampedAndHdrIsFloat) {
  PanoramaOptions opts;
  // Quality 150 is cut to 100 and -5 raised to 0. In the rows for the other two formats the
  // quality does not appear as compression, and format 16 turns a requested UINT16 into FLOAT.
  const struct {
    int format;
    int quality;
    const char* pixelType;
    const char* compression;
    const char* writtenType;
  } cases[] = {
      {0, 100, "", "100", ""},         {0, 150, "", "100", ""},         {0, -5, "UINT8", "0", "UINT8"},
      {0, 87, "", "87", ""},           {16, 100, "UINT16", "", "FLOAT"}, {1, 100, "UINT16", "", "UINT16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format * 1000 + c.quality);
    opts.outputFormat = c.format;
    opts.outputJPEGQuality = c.quality;
    opts.outputPixelType = c.pixelType;
    const vigra::ImageExportInfo info = singleFileExportInfo("x", opts, {});
    EXPECT_STREQ(info.getCompression(), c.compression);
    EXPECT_STREQ(info.getPixelType(), c.writtenType);
  }
}

class WeightedStitcherTest : public ::testing::Test {
 protected:
  using Rgb = vigra::BasicImage<vigra::RGBValue<float>>;
  using Mask = vigra::BasicImage<unsigned char>;

  PanoramaOptions opts = equirectPanorama(60, 30);
  AppBase::DummyMultiProgressDisplay progress;
};

TEST_F(WeightedStitcherTest, AlphaIsWrittenByFormat) {
  auto pano = documentOfCrops({vigra::Rect2D(0, 0, 40, 30), vigra::Rect2D(20, 0, 60, 30)}, opts);
  // Formats without an alpha channel in their file must report 0 extra bands, the others exactly
  // one.
  const struct {
    int format;
    const char* extension;
    int extraBands;
  } cases[] = {{0, "jpg", 0}, {1, "png", 1}, {2, "tif", 1}, {16, "hdr", 0}, {18, "exr", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    opts.outputFormat = c.format;
    opts.outputPixelType = c.format == 0 || c.format == 1 ? "UINT8" : "";
    opts.tiffCompression = "NONE";
    SyntheticRemapper<Rgb, Mask> remapper;
    remapper.value = [](unsigned i, int, int) { return vigra::RGBValue<float>(0.2f + 0.3f * float(i)); };
    WeightedStitcher<Rgb, Mask> stitcher(*pano, progress);
    // The base already ends in the format's extension, so the output keeps this very name and can
    // be opened through base below.
    const std::string base = (platform::runTempDir() / ("weighted_format." + std::string(c.extension))).string();
    stitcher.stitch(opts, {0, 1}, base, remapper);
    EXPECT_EQ(remapper.live, 0);
    EXPECT_TRUE(progress.taskStack().empty());
    vigra::ImageImportInfo info(base.c_str());
    EXPECT_EQ(info.numExtraBands(), c.extraBands);
    EXPECT_EQ(info.width(), 60);
  }
}

TEST_F(WeightedStitcherTest, PreconditionViolationInOneBlendSkipsThatImageOnly) {
  using Grey = vigra::BasicImage<unsigned char>;
  // Image 1 overlaps image 0 most, so the order is 0, 1, 2; image 2 overlaps both.
  auto pano = documentOfCrops({vigra::Rect2D(0, 0, 30, 30), vigra::Rect2D(10, 0, 40, 30), vigra::Rect2D(25, 0, 60, 30)},
                              opts);
  opts.outputFormat = 2;
  opts.tiffCompression = "NONE";
  SyntheticRemapper<Grey, Grey> remapper;
  // Image 0 has an empty profile, image 1 has three bytes, and image 2 lies beyond the list. A
  // three-byte profile in the result can therefore only come from image 1, although its blend
  // fails.
  remapper.profiles = {{}, vigra::ImageImportInfo::ICCProfile(3, 1)};
  FailingSeamProgress failing(1);  // the first seam is that of the second image
  WeightedStitcher<Grey, Grey> stitcher(*pano, failing);
  const std::string base = (platform::runTempDir() / "weighted_failure").string();
  // Installed just before the stitch, so the text holds what the stitch itself reports.
  CaptureDiagnostics diagnostics;
  stitcher.stitch(opts, {0, 1, 2}, base, remapper);

  EXPECT_EQ(remapper.order, (std::vector<unsigned>{0, 1, 2}));
  EXPECT_EQ(remapper.live, 0);
  EXPECT_TRUE(failing.taskStack().empty());
  const std::string text = diagnostics.text();
  // One line break means one report, with vigra's multi-line text folded into a single line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("ERROR: "), std::string::npos) << text;
  EXPECT_NE(text.find("zeriv/mosaic/Stitcher"), std::string::npos) << text;
  EXPECT_NE(text.find("exception during stitchingPrecondition violation! injected blend failure"), std::string::npos)
      << text;
  EXPECT_NE(text.find("WeightedStitcher<vigra::BasicImage<unsigned char"), std::string::npos) << text;

  vigra::ImageImportInfo info((base + ".tif").c_str());
  // The pixel type used for reading holds one grey value and one alpha value, so the band count
  // must be right before the import.
  ASSERT_EQ(info.numExtraBands(), 1);
  EXPECT_EQ(info.getICCProfile().size(), 3u);  // the first image has none
  vigra::BasicImage<vigra::TinyVector<unsigned char, 2>> read(info.width(), info.height());
  vigra::importImage(info, vigra::destImage(read));
  // The failed image's region is no content, so image 2 is copied over it where it covers it.
  EXPECT_EQ(read(5, 10)[0], 10);
  // Column 50 is covered by image 2 alone. Its value of 30 shows that the stitch went on after the
  // failed blend.
  EXPECT_EQ(read(50, 10)[0], 30);
  EXPECT_EQ(read(50, 10)[1], 255);
}

TEST_F(WeightedStitcherTest, TwoOverlappingImagesMeetWithoutGapOrJump) {
  using Grey = vigra::BasicImage<float>;
  // The crops share columns 24 to 35, so the seam has to run somewhere inside that strip.
  auto pano = documentOfCrops({vigra::Rect2D(0, 0, 36, 30), vigra::Rect2D(24, 0, 60, 30)}, opts);
  SyntheticRemapper<Grey, Mask> remapper;
  // A ramp in both, the second brighter by 2.
  remapper.value = [](unsigned i, int x, int) { return float(x) + 2.0f * float(i); };
  Grey panorama(60, 30);
  Mask alpha(60, 30);
  WeightedStitcher<Grey, Mask> stitcher(*pano, progress);
  // The qualified call runs the base class's stitch, which stores the image set and computes the
  // regions. The overload below then blends into the caller's images without writing a file, which
  // is why the base name can be empty.
  stitcher.Stitcher<Grey, Mask>::stitch(opts, {0, 1}, "", remapper);
  stitcher.stitch(opts, {0, 1}, vigra::destImageRange(panorama), vigra::destImage(alpha), remapper);
  ASSERT_EQ(progress.taskStack().size(), 1u);  // "Stitching" is the caller's to pop
  EXPECT_EQ(progress.taskStack().back().shortMessage, "Stitching");
  progress.popTask();

  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 60; ++x) {
      ASSERT_EQ(alpha(x, y), 255) << x << "," << y;
      const float v = panorama(x, y);
      ASSERT_TRUE(v == float(x) || v == float(x) + 2.0f) << x << "," << y;  // never mixed
      if (x > 0) {
        // Within one image the ramp rises by 1 per column. Crossing from image 0 to image 1 adds
        // the brightness offset, 1 + 2 = 3, and crossing back gives 1 - 2 = -1, so 3 is the
        // largest step a clean seam can cause.
        ASSERT_LE(std::fabs(v - panorama(x - 1, y)), 3.0f) << x << "," << y;
      }
    }
    EXPECT_EQ(panorama(0, y), 0.0f);
    // Column 59 belongs to image 1 only, which gives 59 + 2 = 61.
    EXPECT_EQ(panorama(59, y), 61.0f);
  }
}

TEST_F(WeightedStitcherTest, DiskCachedPhotosAreBlendedAndWritten) {
  using Cached = vigra::CachedFileImage<vigra::RGBValue<unsigned char>>;
  using CachedMask = vigra::CachedFileImage<unsigned char>;
  auto pano = documentOfCrops({vigra::Rect2D(0, 0, 40, 30), vigra::Rect2D(20, 0, 60, 30)}, opts);
  opts.outputFormat = 2;
  opts.tiffCompression = "LZW";
  SyntheticRemapper<Cached, CachedMask> remapper;
  remapper.value = [](unsigned i, int, int) { return vigra::RGBValue<unsigned char>(i == 0 ? 50 : 200); };
  WeightedStitcher<Cached, CachedMask> stitcher(*pano, progress);
  const std::string base = (platform::runTempDir() / "weighted_cached").string();
  stitcher.stitch(opts, {0, 1}, base, remapper);
  vigra::ImageImportInfo info((base + ".tif").c_str());
  // Three colour bands and the alpha, matching the four-element pixel used for reading.
  ASSERT_EQ(info.numBands(), 4);
  vigra::BasicImage<vigra::TinyVector<unsigned char, 4>> read(info.width(), info.height());
  vigra::importImage(info, vigra::destImage(read));
  // Columns 5 and 55 lie outside the overlap of columns 20 to 39, so their photo is certain.
  // Column 30 lies inside it, where either photo may win, so only its alpha is checked.
  EXPECT_EQ(read(5, 5)[0], 50);
  EXPECT_EQ(read(55, 5)[0], 200);
  EXPECT_EQ(read(30, 5)[3], 255);
}
