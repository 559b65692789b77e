// Disk-backed images through the export, import, layer writer and blend: a budget smaller than
// the images forces blocks in and out of the swap files on the way.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include <vigra/basicimage.hxx>
#include <vigra/copyimage.hxx>
#include <vigra/stdimage.hxx>

#include "panodata/ProgressDisplayMulti.h"
#include "tests/vigra_ext/tiff_test_util.h"
#include "vigra_ext/CachedFileImage.h"
#include "vigra_ext/CachedFileImageROI.h"
#include "vigra_ext/blend/BlendImageIntoPanorama.h"
#include "vigra_ext/impex/CachedImageRange.h"
#include "vigra_ext/impex/ExportImageWithAlpha.h"
#include "vigra_ext/impex/ImportImageWithAlpha.h"
#include "vigra_ext/tiff/TiffLayerWriter.h"

namespace vigra_ext {
namespace {

using Rgb8 = vigra::RGBValue<vigra::UInt8>;
using Rgb16 = vigra::RGBValue<vigra::UInt16>;
using tiff_test::readTiff;
using tiff_test::tempFile;

// Two blocks of 2 MiB for all cached images of a test.
class CachedImpex : public ::testing::Test {
 protected:
  // The director and its budget are shared by the whole process, so the budget is changed only
  // while no cached image exists. A skip here leaves previous_ at 0.
  void SetUp() override {
    auto& director = vigra::CachedFileImageDirector::getInstance();
    if (director.numImages() != 0) GTEST_SKIP() << "cached images of another test are still alive";
    previous_ = director.getAllocation();
    director.setAllocation(2 * vigra::CachedFileImageDirector::kBlockSize);
  }
  // Runs after a skipped SetUp too; previous_ is then still 0 and the budget is left alone.
  // Otherwise the images local to the test body are gone by now and the old budget can return.
  void TearDown() override {
    auto& director = vigra::CachedFileImageDirector::getInstance();
    if (previous_ > 0 && director.numImages() == 0) director.setAllocation(previous_);
  }
  // The budget to restore; 0 means that SetUp did not change it.
  std::int64_t previous_ = 0;
};

TEST_F(CachedImpex, RgbWithMaskThroughCachedRegionRoundTripsBitExact) {
  const int w = 1024, h = 600;  // two blocks of pixels and one of mask against a budget of two
  // A fixed seed repeats the same noise on each run, and with noise a row or block that lands in
  // the wrong place shows up as differences.
  std::mt19937 rng(3);
  vigra::BRGBImage source(w, h);
  vigra::BImage mask(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The order in which the three arguments draw from the generator is not fixed by the
      // language, which does no harm: the source image itself is the reference.
      source(x, y) = Rgb8(vigra::UInt8(rng()), vigra::UInt8(rng()), vigra::UInt8(rng()));
      // About a quarter of the mask is forced to 0; the rest takes any byte value.
      mask(x, y) = rng() % 4 == 0 ? 0 : vigra::UInt8(rng());
    }
  const std::string path = tempFile("cached_roundtrip.tif");
  {
    // The inner scope ends the life of these two images before the file is read back, so they no
    // longer take up budget.
    ROIImage<vigra::CachedFileImage<Rgb8>, vigra::CachedFileImage<unsigned char>> remapped;
    // The region does not start at the origin, so the export has to handle iterators in panorama
    // coordinates, while the stored image begins at its own (0, 0).
    const vigra::Rect2D region(100, 50, 100 + w, 50 + h);
    // The region must be set before the copies, as it gives the image and the mask their size.
    remapped.setROI(region);
    vigra::copyImage(vigra::srcImageRange(source), vigra::destImage(remapped.m_image));
    copyMaskToCachedImage(vigra::srcImageRange(mask), remapped.m_mask.upperLeft());
    const auto image = makeCachedImageRange(remapped.imageUpperLeft(), region);
    const auto alpha = makeCachedImageRange(remapped.maskUpperLeft(), region);
    vigra::ImageExportInfo info(path.c_str());
    info.setPixelType("UINT8");
    exportImageWithAlpha(image.first, image.second, CachedConstAccessor<Rgb8>(), alpha.first,
                         CachedConstAccessor<vigra::UInt8>(), info);
    // The budget could not hold image and mask: blocks went through the swap files.
    EXPECT_TRUE(remapped.m_image.hasSwapFile() || remapped.m_mask.hasSwapFile());
  }
  vigra::ImageImportInfo info(path.c_str());
  ASSERT_EQ(info.numExtraBands(), 1);
  vigra::CachedFileImage<Rgb8> back(info.width(), info.height());
  vigra::CachedFileImage<unsigned char> backMask(info.width(), info.height());
  importImageWithAlpha(info, vigra::destImage(back), vigra::destImage(backMask));
  // Differences are counted and checked once, since a check for each of the 614400 pixels could
  // flood the log.
  int pixelDiffs = 0, maskDiffs = 0;
  for (int y = 0; y < h; ++y) {
    // The image row is used to its end before the mask row is fetched, so the loop does not depend
    // on both blocks being in memory together.
    const Rgb8* row = back.fetchRow(y);
    for (int x = 0; x < w; ++x) pixelDiffs += row[x] != source(x, y);
    const unsigned char* m = backMask.fetchRow(y);
    for (int x = 0; x < w; ++x) maskDiffs += m[x] != mask(x, y);
  }
  EXPECT_EQ(pixelDiffs, 0);
  EXPECT_EQ(maskDiffs, 0);
}

TEST_F(CachedImpex, SixteenBitCachedImageHasItsMaskShiftedIntoTheAlphaBand) {
  vigra::CachedFileImage<Rgb16> image(3, 1);
  vigra::CachedFileImage<unsigned char> mask(3, 1);
  // Shifted by eight bits these give 255 * 256 = 65280, 256 and 0.
  const unsigned char masks[] = {255, 1, 0};
  for (int x = 0; x < 3; ++x) {
    image.fetchRowForWriting(0)[x] = Rgb16(vigra::UInt16(1000 * x), 7, 65535);
    mask.fetchRowForWriting(0)[x] = masks[x];
  }
  const std::string path = tempFile("cached16.tif");
  vigra::ImageExportInfo info(path.c_str());
  info.setPixelType("UINT16");
  // Called with the image alone, the range spans all of it; no region is involved here.
  const auto range = makeCachedImageRange(image);
  exportImageWithAlpha(range.first, range.second, CachedConstAccessor<Rgb16>(), makeCachedImageUpperLeft(mask),
                       CachedConstAccessor<vigra::UInt8>(), info);
  const auto page = readTiff(path);
  EXPECT_EQ(page.at(0, 0, 3), 65280);
  EXPECT_EQ(page.at(1, 0, 3), 256);
  EXPECT_EQ(page.at(2, 0, 3), 0);
  EXPECT_EQ(page.at(2, 0, 0), 2000);
  EXPECT_EQ(page.at(2, 0, 2), 65535);
}

// A remapped layer of an in-memory type goes out with a disk-backed copy of its mask.
TEST_F(CachedImpex, InMemoryImageWithDiskBackedMaskCopy) {
  vigra::FImage image(3, 2);
  vigra::BImage mask(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // The pixel checked below, (2, 1), holds 0.5 * (2 + 3) = 2.5, which is exact in float.
      image(x, y) = 0.5f * float(x + 3 * y);
      // The middle column has no coverage, so the file must show both 1.0 and 0.0 in its alpha
      // band.
      mask(x, y) = vigra::UInt8(x == 1 ? 0 : 255);
    }
  vigra::CachedFileImage<unsigned char> diskMask(3, 2);
  copyMaskToCachedImage(vigra::srcImageRange(mask), diskMask.upperLeft());
  const std::string path = tempFile("memory_with_disk_mask.tif");
  vigra::ImageExportInfo info(path.c_str());
  info.setPixelType("FLOAT");
  // Image and mask each bring their own iterator and accessor, which is what lets memory and disk
  // be mixed in one call.
  exportImageWithAlpha(image.upperLeft(), image.lowerRight(), MemoryConstAccessor<float>(),
                       makeCachedImageUpperLeft(diskMask), CachedConstAccessor<vigra::UInt8>(), info);
  const auto page = readTiff(path);
  EXPECT_EQ(page.at(2, 1, 0), 2.5);
  EXPECT_EQ(page.at(2, 1, 1), 1.0);
  EXPECT_EQ(page.at(1, 1, 1), 0.0);
}

TEST_F(CachedImpex, MaskCopyRefusesATooSmallTarget) {
  vigra::BImage mask(4, 3, 9);
  // The first target is one row short. The second is wide enough only up to an offset of one
  // column: 5 - 2 = 3 columns are too few for a mask of width 4, while 5 - 1 = 4 fit exactly.
  vigra::CachedFileImage<unsigned char> small(4, 2), offsetTarget(5, 3);
  EXPECT_THROW(copyMaskToCachedImage(vigra::srcImageRange(mask), small.upperLeft()), std::invalid_argument);
  EXPECT_THROW(copyMaskToCachedImage(vigra::srcImageRange(mask), offsetTarget.upperLeft() + vigra::Diff2D(2, 0)),
               std::invalid_argument);
  copyMaskToCachedImage(vigra::srcImageRange(mask), offsetTarget.upperLeft() + vigra::Diff2D(1, 0));
  // Column 4 of row 2 receives the mask's last pixel; column 0 lies left of the offset and must
  // keep its 0.
  EXPECT_EQ(offsetTarget.fetchRow(2)[4], 9);
  EXPECT_EQ(offsetTarget.fetchRow(2)[0], 0);
}

TEST_F(CachedImpex, CachedLayerWritesPixelsAndScaledAlpha) {
  vigra::CachedFileImage<vigra::RGBValue<vigra::Int16>> image(2, 2);
  vigra::CachedFileImage<unsigned char> alpha(2, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      // A negative red value and a blue of 300 need signed samples of more than 8 bits in the
      // file.
      image.fetchRowForWriting(y)[x] = vigra::RGBValue<vigra::Int16>(vigra::Int16(-x), vigra::Int16(y), 300);
      alpha.fetchRowForWriting(y)[x] = x == y ? 255 : 0;
    }
  const std::string path = tempFile("cached_layer.tif");
  {
    // The handle lives in this scope only, so the file is closed before readTiff opens it.
    auto t = tiff_test::openTiff(path, "w");
    // The tags come before the pixels, because libtiff needs the image's size and layout before it
    // can take any rows.
    writeTiffLayerTags(t.get(), "p", "d", "LZW", 1, 1, vigra::Diff2D(0, 0), vigra::Size2D(2, 2), {});
    writeTiffLayerWithAlpha(vigra::srcImageRange(image), vigra::srcImage(alpha), t.get());
    flushTiffLayer(t.get());
  }
  const auto page = readTiff(path);
  EXPECT_EQ(page.format, SAMPLEFORMAT_INT);
  EXPECT_EQ(page.at(1, 0, 0), -1);
  EXPECT_EQ(page.at(1, 1, 1), 1);
  // Full coverage in a signed 16-bit file is 255 * 128 = 32640.
  EXPECT_EQ(page.at(1, 1, 3), 32640);
  EXPECT_EQ(page.at(1, 0, 3), 0);
}

// The blend of a cached region into a cached panorama gives what the in-memory blend gives.
TEST_F(CachedImpex, CachedBlendMatchesTheInMemoryBlend) {
  const int pw = 40, ph = 30;
  const vigra::Rect2D region(10, 5, 34, 27);
  std::mt19937 rng(11);
  vigra::BRGBImage pano(pw, ph), image(region.size());
  vigra::BImage panoAlpha(pw, ph), mask(region.size());
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      pano(x, y) = Rgb8(vigra::UInt8(x), vigra::UInt8(y), 1);
      // The panorama is covered in its first 25 columns, with holes on every seventh diagonal, so
      // the blend meets covered and empty pixels alike.
      panoAlpha(x, y) = (x < 25 && (x + y) % 7 != 0) ? 255 : 0;
    }
  for (int y = 0; y < region.height(); ++y)
    for (int x = 0; x < region.width(); ++x) {
      // Blue tells the two sources apart: 2 here, 1 in the panorama.
      image(x, y) = Rgb8(vigra::UInt8(x), vigra::UInt8(y), 2);
      mask(x, y) = rng() % 5 ? 255 : 0;
    }

  // Offers the blend the same three calls as ROIImage, over plain images. The traversers are moved
  // back by the region's corner, so the panorama position (10, 5) reaches pixel (0, 0) of the
  // image. It holds references, so both images must outlive it.
  struct MemoryROI {
    const vigra::BRGBImage& image;
    const vigra::BImage& mask;
    vigra::Rect2D region;
    vigra::Rect2D roi() const { return region; }
    vigra::BRGBImage::const_traverser imageUpperLeft() const { return image.upperLeft() - vigra::Diff2D(region.upperLeft()); }
    vigra::BImage::const_traverser maskUpperLeft() const { return mask.upperLeft() - vigra::Diff2D(region.upperLeft()); }
  };
  AppBase::DummyMultiProgressDisplay progress;
  // The same 25 columns that carry the panorama's alpha above.
  const vigra::Rect2D panoRegion(0, 0, 25, ph);
  // The blend works on copies, because the untouched panorama is needed again as the starting
  // point of the cached run.
  vigra::BRGBImage memPano(pano);
  vigra::BImage memAlpha(panoAlpha);
  blendImageIntoPanorama(MemoryROI{image, mask, region}, vigra::destImageRange(memPano), vigra::destImage(memAlpha),
                         panoRegion, progress);

  ROIImage<vigra::CachedFileImage<Rgb8>, vigra::CachedFileImage<unsigned char>> remapped;
  remapped.setROI(region);
  vigra::copyImage(vigra::srcImageRange(image), vigra::destImage(remapped.m_image));
  copyMaskToCachedImage(vigra::srcImageRange(mask), remapped.m_mask.upperLeft());
  vigra::CachedFileImage<Rgb8> cachedPano(pw, ph);
  vigra::CachedFileImage<unsigned char> cachedAlpha(pw, ph);
  // The cached panorama starts from the same pixels and alpha as the in-memory one, so any
  // difference at the end comes from the blend.
  vigra::copyImage(vigra::srcImageRange(pano), vigra::destImage(cachedPano));
  copyMaskToCachedImage(vigra::srcImageRange(panoAlpha), cachedAlpha.upperLeft());
  blendImageIntoPanorama(remapped, vigra::destImageRange(cachedPano), vigra::destImage(cachedAlpha), panoRegion,
                         progress);

  int diffs = 0, fromImage = 0;
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      // A position counts once if its colour or its alpha differs; each fetched row pointer is
      // used at once and not kept.
      diffs += cachedPano.fetchRow(y)[x] != memPano(x, y) || cachedAlpha.fetchRow(y)[x] != memAlpha(x, y);
      fromImage += memPano(x, y).blue() == 2;
    }
  EXPECT_EQ(diffs, 0);
  // Two blends that copied nothing would also agree, so at least one pixel must have come from the
  // image.
  EXPECT_GT(fromImage, 0);
}

}  // namespace
}  // namespace vigra_ext
