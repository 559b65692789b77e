// Import and export of in-memory images with an alpha band: scaling of the band per
// component type, saturating conversions, refused layouts and the compression fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <vigra/basicimage.hxx>
#include <vigra/impex.hxx>
#include <vigra/stdimage.hxx>

#include "tests/vigra_ext/tiff_test_util.h"
#include "vigra_ext/impex/ExportImageWithAlpha.h"
#include "vigra_ext/impex/ImportImageWithAlpha.h"

namespace vigra_ext {
namespace {

using tiff_test::readTiff;
using tiff_test::tempFile;
using tiff_test::writeTiff;

// Both images take their size from the file header first, because the import writes through
// destImage iterators and cannot grow its target. Images left over from an earlier call can
// therefore be passed in again.
template <class T>
void importFile(const std::string& path, vigra::BasicImage<T>& image, vigra::BImage& alpha) {
  vigra::ImageImportInfo info(path.c_str());
  image.resize(info.width(), info.height());
  alpha.resize(info.width(), info.height());
  importImageWithAlpha(info, vigra::destImage(image), vigra::destImage(alpha));
}

// ---- export of every in-memory pixel type, read back raw and through the import ----

template <class T>
struct FullAlpha;  // the alpha band for mask 255, and its file pixel type
template <> struct FullAlpha<vigra::UInt8> { static constexpr double value = 255; };
// 255 * 128: the mask is shifted up by seven bits, so a signed 16-bit band stays positive.
template <> struct FullAlpha<vigra::Int16> { static constexpr double value = 32640; };
// 255 * 256, a shift by eight bits; full coverage is therefore 65280 in the file and not 65535.
template <> struct FullAlpha<vigra::UInt16> { static constexpr double value = 65280; };
// 255 * 2^23, the largest shift of a mask byte that still fits a signed 32-bit sample.
template <> struct FullAlpha<vigra::Int32> { static constexpr double value = 2139095040.0; };
// 255 * 2^24; a double holds this and the other integer values exactly, so they can be compared
// with EXPECT_EQ.
template <> struct FullAlpha<vigra::UInt32> { static constexpr double value = 4278190080.0; };
// Real samples hold coverage as a fraction, mask / 255, so a full mask is 1.
template <> struct FullAlpha<float> { static constexpr double value = 1.0; };
template <> struct FullAlpha<double> { static constexpr double value = 1.0; };

// Instantiated once for each type in MemoryPixels. Scalar pixels give a file of two bands, RGB
// pixels one of four.
template <class Pixel>
class ExportWithAlphaRoundTrip : public ::testing::Test {};

using MemoryPixels =
    ::testing::Types<vigra::UInt8, vigra::Int16, vigra::UInt16, vigra::Int32, vigra::UInt32, float, double,
                     vigra::RGBValue<vigra::Int32>, vigra::RGBValue<vigra::UInt32>, vigra::RGBValue<float>,
                     vigra::RGBValue<double>>;
TYPED_TEST_SUITE(ExportWithAlphaRoundTrip, MemoryPixels);

TYPED_TEST(ExportWithAlphaRoundTrip, FileHoldsScaledMaskAndReadsBackExactly) {
  using Pixel = TypeParam;
  using Bands = PixelBands<Pixel>;
  using C = typename Bands::component_type;
  // Twelve pixels, so the six mask values below each occur twice.
  const int w = 4, h = 3;
  vigra::BasicImage<Pixel> image(w, h);
  vigra::BImage mask(w, h);
  // Both ends of the range, their neighbourhood and the two values around the middle, where a
  // wrong shift or rounding would show first.
  const vigra::UInt8 masks[] = {0, 1, 127, 128, 200, 255};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Pixel p;
      // Types with a sign also get negative samples, down to -34 at x = 0, y = 2. The others run
      // from 0 to at most 30 + 34 + 2 = 66, which fits even UInt8, so no sample is clamped here.
      for (int b = 0; b < Bands::count; ++b)
        Bands::set(p, b, static_cast<C>(std::numeric_limits<C>::is_signed ? 10 * x - 17 * y + b : 10 * x + 17 * y + b));
      image(x, y) = p;
      mask(x, y) = masks[(x + w * y) % 6];
    }
  const std::string path = tempFile("roundtrip.tif");
  vigra::ImageExportInfo info(path.c_str());
  // The file's pixel type is the component type in memory, so the colours need no conversion and
  // can be compared for equality after the import.
  info.setPixelType(vigra::TypeAsString<C>::result().c_str());
  exportImageWithAlpha(vigra::srcImageRange(image), vigra::srcImage(mask), info);

  const auto page = readTiff(path);
  ASSERT_EQ(page.bands, Bands::count + 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The alpha follows the colour bands, so its index equals the number of colour bands.
      const double alpha = page.at(x, y, Bands::count);
      // The raw band is checked only at the two ends of the mask range; the values between are
      // covered by the import further down, which has to undo the scaling.
      if (mask(x, y) == 255) {
        EXPECT_EQ(alpha, FullAlpha<C>::value);
      } else if (mask(x, y) == 0) {
        EXPECT_EQ(alpha, 0.0);
      }
    }

  vigra::BasicImage<Pixel> back;
  vigra::BImage backMask;
  importFile(path, back, backMask);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Equality is fair for float and double too, since all samples are small whole numbers.
      EXPECT_EQ(back(x, y), image(x, y)) << x << "," << y;
      // The import must invert the export's scaling for every mask value used: 200 becomes 200 *
      // 128 = 25600 in an Int16 file and comes back as 25600 / 128 = 200.
      EXPECT_EQ(backMask(x, y), mask(x, y)) << x << "," << y;
    }
}

TEST(ExportWithAlpha, FloatMaskBandIsNearestSinglePrecisionFraction) {
  vigra::FImage image(3, 1, 0.0f);
  vigra::BImage mask(3, 1);
  mask(0, 0) = 255;
  mask(1, 0) = 128;
  mask(2, 0) = 0;
  const std::string path = tempFile("float_alpha.tif");
  vigra::ImageExportInfo info(path.c_str());
  info.setPixelType("FLOAT");
  exportImageWithAlpha(vigra::srcImageRange(image), vigra::srcImage(mask), info);
  const auto page = readTiff(path);
  EXPECT_EQ(page.at(0, 0, 1), 1.0);
  // The division is done in float and only then widened, as the band holds single precision; 128.0
  // / 255.0 in double would differ in the last digits.
  EXPECT_EQ(page.at(1, 0, 1), double(128.0f / 255.0f));
  // A literal value, so that the check does not rest on the same formula alone.
  EXPECT_FLOAT_EQ(float(page.at(1, 0, 1)), 0.5019608f);
  EXPECT_EQ(page.at(2, 0, 1), 0.0);
}

// vigra would map the float range onto 0..255; each value must round and clamp on its own.
TEST(ExportWithAlpha, FloatToEightBitRoundsAndClampsEachBandWithoutRangeMapping) {
  const float values[] = {254.6f, 300.0f, -3.2f, 2.5f, 100.0f};
  const vigra::UInt8 masks[] = {128, 255, 127, 0, 255};
  // 254.6 rounds up to 255, 300 and -3.2 are clamped to the ends of the range, 2.5 rounds away
  // from zero to 3, and 100 stays as it is although the image's range is wider than 0..255.
  const double wantValue[] = {255, 255, 0, 3, 100};
  // The mask takes the scale of the memory type, 0..1 for float, before it is rounded to the file
  // type. So 128 / 255 = 0.502 gives 1, 127 / 255 = 0.498 gives 0, and full coverage is stored as
  // 1, not 255.
  const double wantAlpha[] = {1, 1, 0, 0, 1};
  vigra::FImage image(5, 1);
  vigra::BImage mask(5, 1);
  for (int x = 0; x < 5; ++x) {
    image(x, 0) = values[x];
    mask(x, 0) = masks[x];
  }
  const std::string path = tempFile("float_as_uint8.tif");
  vigra::ImageExportInfo info(path.c_str());
  info.setPixelType("UINT8");
  exportImageWithAlpha(vigra::srcImageRange(image), vigra::srcImage(mask), info);
  const auto page = readTiff(path);
  ASSERT_EQ(page.bits, 8);
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(page.at(x, 0, 0), wantValue[x]) << values[x];
    EXPECT_EQ(page.at(x, 0, 1), wantAlpha[x]) << int(masks[x]);
  }
}

TEST(ExportWithAlpha, FormatWithoutExtraBandIsRefusedBeforePixelData) {
  vigra::BasicImage<vigra::RGBValue<float>> image(2, 2);
  vigra::BImage mask(2, 2, 255);
  vigra::ImageExportInfo info(tempFile("alpha.jpg").c_str());
  // JPEG takes 8-bit samples, which leaves the fourth band as the reason for the refusal.
  info.setPixelType("UINT8");
  try {
    exportImageWithAlpha(vigra::srcImageRange(image), vigra::srcImage(mask), info);
    FAIL() << "no exception";
  } catch (const vigra::PreconditionViolation& e) {
    // The text is searched for, not compared whole, because vigra's exception puts its own words
    // around the message.
    EXPECT_NE(std::string(e.what()).find(
                  "exportImage(): file format does not support requested number of bands (color channels)"),
              std::string::npos);
  }
}

// ---- the compression fallback ----

TEST(CompressionFallback, RetriesOnceUncompressedAndLeavesTheInfoUncompressed) {
  // Each case scripts how many runs fail in a row; the loop then checks the number of runs, the
  // compression each one saw and what is left in the info.
  struct Case {
    const char* name;
    int failingRuns;  // how many runs throw the compression exception
    int wantRuns;
    bool wantThrow;
  };
  const Case cases[] = {
      {"first run succeeds", 0, 1, false},
      {"compression refused", 1, 2, false},
      {"uncompressed fails too", 2, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vigra::ImageExportInfo info("x.tif");
    info.setCompression("LZW");
    int runs = 0;
    std::vector<std::string> seen;
    // Wrapped in a lambda so that the same call can stand in either EXPECT_THROW or
    // EXPECT_NO_THROW.
    auto run = [&] {
      runWithCompressionFallback(info, [&](const vigra::ImageExportInfo& i) {
        // Copied into a string for each run, as the info's compression changes between the first
        // run and the second.
        seen.push_back(i.getCompression());
        // Runs count from 1, so with failingRuns = 1 the first throws and the second succeeds;
        // with 2 the second throws as well, and that exception must reach the caller without a
        // third run.
        if (++runs <= c.failingRuns) throw vigra::Encoder::TIFFCompressionException();
      });
    };
    if (c.wantThrow) {
      EXPECT_THROW(run(), vigra::Encoder::TIFFCompressionException);
    } else {
      EXPECT_NO_THROW(run());
    }
    EXPECT_EQ(runs, c.wantRuns);
    EXPECT_EQ(seen.front(), "LZW");
    if (c.wantRuns == 2) {
      EXPECT_EQ(seen.back(), "NONE");
      // The caller's own info is changed, and this holds in the case where the second run throws
      // too.
      EXPECT_EQ(std::string(info.getCompression()), "NONE");
    }
  }
}

// Only the compression exception leads to another run. A different error passes through after the
// first one, and the info keeps the compression the caller asked for.
TEST(CompressionFallback, OtherFailuresAreNotRetried) {
  vigra::ImageExportInfo info("x.tif");
  info.setCompression("LZW");
  int runs = 0;
  EXPECT_THROW(runWithCompressionFallback(info,
                                          [&](const vigra::ImageExportInfo&) {
                                            ++runs;
                                            throw std::runtime_error("disk full");
                                          }),
               std::runtime_error);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(std::string(info.getCompression()), "LZW");
}

// vigra's TIFF codec takes "RLE" as CCITT run-length coding, which libtiff cannot write for
// more than one bit per sample: the codec throws its compression exception and the file is
// written again uncompressed.
TEST(CompressionFallback, RealTiffCodecRefusalGivesACompleteUncompressedFile) {
  vigra::FImage image(8, 4);
  vigra::BImage mask(8, 4, 255);
  // Multiples of 0.25 are exact in single precision, so the file can be compared without a
  // tolerance.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) image(x, y) = 0.25f * float(x + 8 * y);
  const std::string path = tempFile("jpeg_float.tif");
  vigra::ImageExportInfo info(path.c_str());
  info.setPixelType("FLOAT");
  info.setCompression("RLE");
  ASSERT_NO_THROW(exportImageWithAlpha(vigra::srcImageRange(image), vigra::srcImage(mask), info));
  EXPECT_EQ(std::string(info.getCompression()), "NONE");
  const auto page = readTiff(path);
  EXPECT_EQ(page.compression, COMPRESSION_NONE);
  // The last pixel of the last row, 0.25 * (7 + 8 * 3) = 7.75, shows that the second run wrote the
  // image to its end.
  EXPECT_EQ(page.at(7, 3, 0), 0.25 * 31);
  EXPECT_EQ(page.at(7, 3, 1), 1.0);
}

// The export without a mask has to recover from the refused compression in the same way, and its
// file has no alpha band.
TEST(CompressionFallback, PlainExportGoesThroughTheSameFallback) {
  vigra::FImage image(8, 4, 2.0f);
  const std::string path = tempFile("plain_jpeg_float.tif");
  vigra::ImageExportInfo info(path.c_str());
  info.setPixelType("FLOAT");
  info.setCompression("RLE");
  ASSERT_NO_THROW(exportImageWithCompressionFallback(vigra::srcImageRange(image), info));
  EXPECT_EQ(std::string(info.getCompression()), "NONE");
  EXPECT_EQ(readTiff(path).bands, 1);
}

// ---- import ----

TEST(ImportWithAlpha, SixteenBitRgbaAlphaKeepsTheHighByteAndColoursSaturate) {
  const std::string path = tempFile("rgba16.tif");
  // Colours above 255 must saturate in an 8-bit image, not keep their low byte.
  writeTiff<vigra::UInt16>(path, 3, 1, 4, {300, 0, 65535, 65535, 10, 20, 30, 32768, 256, 255, 1, 255});
  vigra::BRGBImage image;
  vigra::BImage alpha;
  importFile(path, image, alpha);
  // 300 becomes 255; its low byte alone would be 44. In the third pixel 256 likewise becomes 255
  // instead of 0.
  EXPECT_EQ(image(0, 0), vigra::RGBValue<vigra::UInt8>(255, 0, 255));
  EXPECT_EQ(image(1, 0), vigra::RGBValue<vigra::UInt8>(10, 20, 30));
  EXPECT_EQ(image(2, 0), vigra::RGBValue<vigra::UInt8>(255, 255, 1));
  // Alpha is scaled down, not clamped like the colours: 65535 / 256 gives 255, 32768 / 256 gives
  // 128, and 255 / 256 gives 0.
  EXPECT_EQ(alpha(0, 0), 255);
  EXPECT_EQ(alpha(1, 0), 128);
  EXPECT_EQ(alpha(2, 0), 0);
}

// Writes a one-row file with grey and alpha samples interleaved and compares only the alpha after
// the import; the grey values merely fill their band. There must be at least as many alpha samples
// as grey ones, and no more expected values than pixels. The name keeps the files of different
// sample types apart.
template <class S>
void expectGreyAlpha(const char* name, std::vector<S> grey, std::vector<S> alphaSamples,
                     const std::vector<int>& wantAlpha) {
  SCOPED_TRACE(name);
  const std::string path = tempFile(std::string("grey_alpha_") + name + ".tif");
  std::vector<S> samples;
  for (std::size_t i = 0; i < grey.size(); ++i) {
    samples.push_back(grey[i]);
    samples.push_back(alphaSamples[i]);
  }
  writeTiff<S>(path, int(grey.size()), 1, 2, samples);
  vigra::BImage image, alpha;
  importFile(path, image, alpha);
  for (std::size_t i = 0; i < wantAlpha.size(); ++i) EXPECT_EQ(int(alpha(int(i), 0)), wantAlpha[i]) << i;
}

TEST(ImportWithAlpha, AlphaBandOfEverySampleTypeIsUnscaled) {
  expectGreyAlpha<vigra::UInt8>("uint8", {1, 2, 3}, {0, 77, 255}, {0, 77, 255});
  // A negative alpha is no coverage, never the low bits of the shifted value.
  expectGreyAlpha<vigra::Int16>("int16", {1, 2, 3, 4}, {32767, 32640, 128, -5}, {255, 255, 1, 0});
  // The divisor is 2^23 = 8388608: the largest sample gives 255, the divisor itself gives 1, and a
  // negative one gives 0.
  expectGreyAlpha<vigra::Int32>("int32", {1, 2, 3}, {2147483647, 8388608, -1}, {255, 1, 0});
  // The divisor is 2^24, so 16777215, one below it, still counts as no coverage.
  expectGreyAlpha<vigra::UInt32>("uint32", {1, 2}, {4294967295u, 16777215u}, {255, 0});
  // 0.5 * 255 = 127.5 rounds up to 128; values outside 0..1 are clamped, and a NaN counts as no
  // coverage.
  expectGreyAlpha<float>("float", {1, 2, 3, 4, 5}, {0.5f, -0.1f, 1.2f, 1.0f, std::nanf("")}, {128, 0, 255, 255, 0});
  expectGreyAlpha<double>("double", {1, 2}, {0.5, 1.0}, {128, 255});
}

TEST(ImportWithAlpha, ColourSamplesRoundAndSaturateIntoNarrowerTypes) {
  {
    const std::string path = tempFile("float_grey.tif");
    writeTiff<float>(path, 5, 1, 2, {254.6f, 1, 300.0f, 1, -3.2f, 1, 2.5f, 1, std::nanf(""), 1});
    vigra::BImage image, alpha;
    importFile(path, image, alpha);
    // The same rounding and clamping as in the export, and a NaN becomes 0.
    const int want[] = {255, 255, 0, 3, 0};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(int(image(x, 0)), want[x]) << x;
  }
  {
    const std::string path = tempFile("int32_grey.tif");
    // Grey and alpha alternate; 1 << 23 is the smallest Int32 alpha that gives a mask of 1.
    writeTiff<vigra::Int32>(path, 3, 1, 2, {100000, 1 << 23, -100000, 1 << 23, -3, 1 << 23});
    vigra::SImage image;
    vigra::BImage alpha;
    importFile(path, image, alpha);
    EXPECT_EQ(image(0, 0), 32767);
    EXPECT_EQ(image(1, 0), -32768);
    EXPECT_EQ(image(2, 0), -3);
    // The same file read into an unsigned type: -100000 must stop at 0 and not wrap around.
    vigra::UInt16Image unsignedImage;
    importFile(path, unsignedImage, alpha);
    EXPECT_EQ(unsignedImage(1, 0), 0);
  }
}

TEST(ImportWithAlpha, FileWithoutAlphaGetsFullAlphaAndSaturates) {
  const std::string path = tempFile("rgb.png");
  vigra::BRGBImage rgb(4, 2, vigra::RGBValue<vigra::UInt8>(10, 20, 30));
  vigra::exportImage(vigra::srcImageRange(rgb), vigra::ImageExportInfo(path.c_str()));
  vigra::BRGBImage image;
  vigra::BImage alpha;
  importFile(path, image, alpha);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(alpha(x, y), 255);
      EXPECT_EQ(image(x, y), rgb(x, y));
    }

  // A single band of 16 bits takes the path without alpha as well: 1000 saturates to 255 while 200
  // is kept, and the mask is filled with 255.
  const std::string wide = tempFile("grey16.tif");
  writeTiff<vigra::UInt16>(wide, 2, 1, 1, {1000, 200});
  vigra::BImage grey;
  importFile(wide, grey, alpha);
  EXPECT_EQ(grey(0, 0), 255);
  EXPECT_EQ(grey(1, 0), 200);
  EXPECT_EQ(alpha(1, 0), 255);
}

TEST(ImportWithAlpha, RefusedLayoutsKeepTheDestinationUntouched) {
  const std::string greyAlpha = tempFile("ga.tif");
  writeTiff<vigra::UInt8>(greyAlpha, 2, 1, 2, {1, 255, 2, 255});
  const std::string twoExtra = tempFile("two_extra.tif");
  writeTiff<vigra::UInt8>(twoExtra, 2, 1, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // The second refusal below depends on vigra counting two extra bands in this five-band file, so
  // this is made sure of first.
  ASSERT_EQ(vigra::ImageImportInfo(twoExtra.c_str()).numExtraBands(), 2);

  // Filled with known values and already of the files' size. The import is called directly,
  // without importFile, so that nothing else can touch them.
  vigra::BRGBImage rgb(2, 1, vigra::RGBValue<vigra::UInt8>(9, 9, 9));
  vigra::BImage alpha(2, 1, 7);
  try {
    importImageWithAlpha(vigra::ImageImportInfo(greyAlpha.c_str()), vigra::destImage(rgb), vigra::destImage(alpha));
    FAIL() << "grey with alpha into RGB";
  } catch (const vigra::PreconditionViolation& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "importImage(): number of bands (color channels) in file and destination image differ."),
              std::string::npos);
  }
  try {
    importImageWithAlpha(vigra::ImageImportInfo(twoExtra.c_str()), vigra::destImage(rgb), vigra::destImage(alpha));
    FAIL() << "two extra bands";
  } catch (const std::runtime_error& e) {
    // This refusal has a fixed text and is compared whole, unlike the vigra message above.
    EXPECT_STREQ(e.what(), "Images with two or more channel are not supported");
  }
  EXPECT_EQ(rgb(1, 0), vigra::RGBValue<vigra::UInt8>(9, 9, 9));
  EXPECT_EQ(alpha(0, 0), 7);
}

TEST(ImageAlphaAccessor, BandPastTheMaskIsAnError) {
  vigra::BImage image(1, 1, 3), mask(1, 1, 255);
  // The view joins a one-band image and its mask: band 0 is the image, band 1 the mask. Any higher
  // index must throw on reading as on writing.
  const auto view = makeImageAlphaAccessor(image.upperLeft(), image.accessor(), mask.upperLeft(), mask.accessor());
  EXPECT_EQ(view.getComponent(vigra::Diff2D(0, 0), 0), 3);
  EXPECT_EQ(view.getComponent(vigra::Diff2D(0, 0), 1), 255);
  EXPECT_THROW(view.getComponent(vigra::Diff2D(0, 0), 2), std::runtime_error);
  EXPECT_THROW(view.setComponent(vigra::UInt8(1), vigra::Diff2D(0, 0), 2), std::runtime_error);
}

}  // namespace
}  // namespace vigra_ext
