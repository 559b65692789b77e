// The application's road end to end: RGB 8-bit photos, disk-cached, one uncompressed TIFF
// with alpha per image through the stitch job's algorithm.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>
#include <vigra/impex.hxx>
#include <vigra/impexalpha.hxx>
#include <vigra/stdimage.hxx>

#include "mosaic/algorithms/MosaicFileOutputStitcher.h"
#include "tests/mosaic/file_fixture.h"
#include "tests/mosaic/mosaic_fixture.h"

namespace {

// Photos and panorama share this size, and the pixel check below relies on it: output pixel (x, y)
// is compared with source pixel (x, y). The height of 200 also lets sourcePixel store y in one
// byte without wrapping.
constexpr int kW = 400;
constexpr int kH = 200;
// Three crops of 150 columns, each overlapping the next by a third.
constexpr int kCropLeft[] = {0, 100, 200};
constexpr int kCropWidth = 150;

// The third channel tells the images apart: it spans 0..36 for image 0, 40..76 for image 1 and
// 80..116 for image 2, so pixels from the wrong photo differ by at least 4, more than closeTo
// allows. It also separates columns that the first channel confuses: x = 0 and x = 251 both give 0
// there, but (x + 3 * y) % 37 differs.
vigra::RGBValue<unsigned char> sourcePixel(int image, int x, int y) {
  return vigra::RGBValue<unsigned char>(static_cast<unsigned char>(x % 251), static_cast<unsigned char>(y),
                                        static_cast<unsigned char>(40 * image + (x + 3 * y) % 37));
}

std::string writeSource(const std::filesystem::path& dir, int image) {
  vigra::BRGBImage img(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) img(x, y) = sourcePixel(image, x, y);
  const std::string name = (dir / ("src" + std::to_string(image) + ".tif")).string();
  vigra::exportImage(vigra::srcImageRange(img), vigra::ImageExportInfo(name.c_str()));
  return name;
}

// The response round trip (inverse EMoR curve, then the output curve) dithers values that
// do not come back whole, so dark values may move by one step.
bool closeTo(const vigra::RGBValue<unsigned char>& a, const vigra::RGBValue<unsigned char>& b) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(a[c]) - int(b[c])) > 1) return false;
  return true;
}

// Returns 0 when the file cannot be opened, which is different from the 1 (no compression) that
// the test expects, so an unreadable layer fails the check.
uint16_t tiffCompression(const std::string& file) {
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  if (tif == nullptr) return 0;
  uint16_t c = 0;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &c);
  TIFFClose(tif);
  return c;
}

TEST(FileMainRoad, ThreeRgbPhotosGiveOneUncompressedLayerEach) {
  const auto dir = file_test::freshFolder("main_road");
  std::vector<ZerivBase::SrcPanoImage> images;
  for (int i = 0; i < 3; ++i) {
    // The right edge is exclusive, so the crops cover columns 0..149, 100..249 and 200..349.
    // Columns 350..399 belong to no crop and must stay transparent in all three layers. The file
    // itself is written at full size; the crop is only a setting of the source image.
    auto src = mosaic_test::croppedSource(kW, kH, 1, vigra::Rect2D(kCropLeft[i], 0, kCropLeft[i] + kCropWidth, kH));
    src.setFilename(writeSource(dir, i));
    images.push_back(src);
  }
  ZerivBase::PanoramaOptions options = mosaic_test::equirectPanorama(kW, kH);
  options.outputFormat = 3;
  options.tiffCompression = "NONE";
  // With cropping off each layer spans the full canvas. That is why the checks below expect width
  // kW, height kH and position (0, 0) even though a photo fills only 150 columns.
  options.tiffSaveCropped = false;
  options.interpolator = 6;
  auto pano = mosaic_test::documentWith(images, options);
  const std::string base = (dir / "base").string();

  file_test::RecordingDisplay display;
  ZerivBase::MosaicFileOutputStitcher stitcher(*pano, &display, options, pano->getActiveImageSet(), base);
  // The layers are opened below, so a stitch that reports failure ends the test here.
  ASSERT_TRUE(stitcher.run());
  EXPECT_TRUE(stitcher.succeeded());

  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The fixed "000" matches the four-digit numbering only while i has a single digit.
    const std::string file = base + "000" + std::to_string(i) + ".tif";
    ASSERT_TRUE(std::filesystem::exists(file));
    const vigra::ImageImportInfo info(file.c_str());
    EXPECT_EQ(info.width(), kW);
    EXPECT_EQ(info.height(), kH);
    // The band count includes alpha: three colour bands and one extra.
    EXPECT_EQ(info.numBands(), 4);
    EXPECT_EQ(info.numExtraBands(), 1);
    EXPECT_STREQ(info.getPixelType(), "UINT8");
    EXPECT_FLOAT_EQ(info.getXResolution(), 150.0f);
    EXPECT_FLOAT_EQ(info.getYResolution(), 150.0f);
    EXPECT_EQ(info.getPosition(), vigra::Diff2D(0, 0));
    EXPECT_EQ(info.getCanvasSize(), vigra::Size2D(kW, kH));
    // 1 is the TIFF tag value for uncompressed data, the outcome of the "NONE" set above.
    EXPECT_EQ(tiffCompression(file), 1);

    vigra::BRGBImage out(kW, kH);
    vigra::BImage alpha(kW, kH);
    vigra::importImageAlpha(info, vigra::destImage(out), vigra::destImage(alpha));
    // Mismatches are counted and checked once per layer, because an expectation for each of the
    // 80000 pixels could flood the log.
    int wrongAlpha = 0;
    int wrongPixel = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool inside = x >= kCropLeft[i] && x < kCropLeft[i] + kCropWidth;
        if (alpha(x, y) != (inside ? 255 : 0)) ++wrongAlpha;
        // Colour is compared only inside the crop; outside it only the zero alpha matters.
        if (inside && !closeTo(out(x, y), sourcePixel(i, x, y))) ++wrongPixel;
      }
    EXPECT_EQ(wrongAlpha, 0);
    EXPECT_EQ(wrongPixel, 0);
  }

  // The messages of each image in order: loading, remapping, saving.
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    expected.push_back("Remapping (loading src" + n + ".tif)");
    expected.push_back("Remapping (remapping src" + n + ".tif)");
    expected.push_back("Remapping (saving base000" + n + ".tif)");
  }
  // Only repeats that directly follow each other are dropped, so a display that records one
  // message several times does no harm, while a message that returns later or out of order still
  // breaks the comparison.
  std::vector<std::string> seen;
  for (const std::string& m : display.messages)
    if (m.rfind("Remapping (", 0) == 0 && (seen.empty() || seen.back() != m)) seen.push_back(m);
  EXPECT_EQ(seen, expected);
}

TEST(FileMainRoad, AFailedStitchLeavesTheAlgorithmUnsuccessful) {
  const auto dir = file_test::freshFolder("main_road_missing");
  auto src = mosaic_test::equirectSource(kW, kH);
  src.setFilename((dir / "missing.tif").string());
  ZerivBase::PanoramaOptions options = mosaic_test::equirectPanorama(kW, kH);
  auto pano = mosaic_test::documentWith({src}, options);
  // The stitcher also has to work without a progress display, so none is given here.
  ZerivBase::MosaicFileOutputStitcher stitcher(*pano, nullptr, options, {0}, (dir / "base").string());
  EXPECT_FALSE(stitcher.changesPanorama());
  EXPECT_ANY_THROW(stitcher.run());
  EXPECT_FALSE(stitcher.succeeded());
  // The missing source was never created, so anything found in the folder would be output left
  // behind by the failed stitch.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
