// Layered TIFF files read back with libtiff: directories and page tags, placement, names,
// compression names, colour profile, and the alpha sample of every layer type.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <vigra/basicimage.hxx>
#include <vigra/stdimage.hxx>

#include "tests/vigra_ext/tiff_test_util.h"
#include "vigra_ext/tiff/TiffLayerWriter.h"
#include "zeriv_utils/diagnostics.h"

namespace vigra_ext {
namespace {

using tiff_test::openTiff;
using tiff_test::readPage;
using tiff_test::tempFile;

// What varies between the layers of a test file; the image itself is fixed by writeGreyLayers. An
// empty profile must leave the page without an ICC tag, which the tests below check.
struct Layer {
  std::string compression;
  vigra::Diff2D offset;
  vigra::ImageExportInfo::ICCProfile profile;
};

// A 3 x 2 grey layer whose pixels encode the layer number, alpha 255 except one 0.
void writeGreyLayers(const std::string& path, const std::vector<Layer>& layers) {
  // Returning closes the file through the TiffPtr, so callers may reopen the path for reading at
  // once.
  auto tiff = openTiff(path, "w");
  for (std::size_t i = 0; i < layers.size(); ++i) {
    vigra::BImage image(3, 2), alpha(3, 2, 255);
    // Within a layer the greys run from 0 to 5 above 10 * i, so no two pixels of a layer are equal
    // and neighbouring layers share no value. Pixel (2, 1) of layer 3 is 30 + 2 + 3 = 35. The cast
    // to UInt8 holds up to layer 25, where that pixel reaches 255.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) image(x, y) = vigra::UInt8(10 * i + x + 3 * y);
    // The hole is in the last pixel, off every symmetry axis, so exchanged rows or columns would
    // move it. Its grey value stays, which lets the tests see that colour under zero alpha is
    // kept.
    alpha(2, 1) = 0;
    // Each round sets the tags first, then writes the pixels, then flushes, and the readers expect
    // one directory for each round. The page number passed is i + 1, while libtiff numbers
    // directories from 0.
    writeTiffLayerTags(tiff.get(), "src" + std::to_string(i) + ".jpg", "pano", layers[i].compression,
                       std::uint16_t(i + 1), std::uint16_t(layers.size()), layers[i].offset, vigra::Size2D(4000, 2000),
                       layers[i].profile);
    writeTiffLayerWithAlpha(vigra::srcImageRange(image), vigra::srcImage(alpha), tiff.get());
    flushTiffLayer(tiff.get());
  }
}

std::string asciiTag(TIFF* t, ttag_t tag) {
  char* s = nullptr;
  // libtiff keeps ownership of the text it hands out, so it is copied. A tag that is not set gives
  // a marker, and a comparison then fails with readable output instead of constructing a string
  // from null.
  return TIFFGetField(t, tag, &s) == 1 && s ? std::string(s) : std::string("<none>");
}

TEST(TiffLayerWriter, SingleLayerHasNoPageTagsAndOneDirectory) {
  const std::string path = tempFile("single_layer.tif");
  // The offset is in pixels and the position tags are in resolution units: at 150 pixels a unit,
  // 300 / 150 = 2.0 and 75 / 150 = 0.5. Both are exact in float, so plain equality works below.
  writeGreyLayers(path, {{"", vigra::Diff2D(300, 75), {}}});
  auto t = openTiff(path, "r");
  EXPECT_EQ(TIFFNumberOfDirectories(t.get()), 1);
  std::uint32_t subfile = 0;
  std::uint16_t page = 0, pages = 0;
  // TIFFGetField returns 0 for a tag that is not in the directory. TIFFGetFieldDefaulted would
  // fill in a default and hide the absence this test looks for.
  EXPECT_EQ(TIFFGetField(t.get(), TIFFTAG_SUBFILETYPE, &subfile), 0);
  EXPECT_EQ(TIFFGetField(t.get(), TIFFTAG_PAGENUMBER, &page, &pages), 0);
  float xres = 0, yres = 0, xpos = 0, ypos = 0;
  ASSERT_TRUE(TIFFGetField(t.get(), TIFFTAG_XRESOLUTION, &xres));
  ASSERT_TRUE(TIFFGetField(t.get(), TIFFTAG_YRESOLUTION, &yres));
  ASSERT_TRUE(TIFFGetField(t.get(), TIFFTAG_XPOSITION, &xpos));
  ASSERT_TRUE(TIFFGetField(t.get(), TIFFTAG_YPOSITION, &ypos));
  EXPECT_EQ(xres, 150.0f);
  EXPECT_EQ(yres, 150.0f);
  EXPECT_EQ(xpos, 2.0f);
  EXPECT_EQ(ypos, 0.5f);
  std::uint16_t unit = 0;
  EXPECT_EQ(TIFFGetField(t.get(), TIFFTAG_RESOLUTIONUNIT, &unit), 0);  // the default, inch
  std::uint32_t fullWidth = 0, fullLength = 0;
  // The full size is that of the canvas given to writeTiffLayerTags, not the 3 x 2 of the layer.
  ASSERT_TRUE(TIFFGetField(t.get(), TIFFTAG_PIXAR_IMAGEFULLWIDTH, &fullWidth));
  ASSERT_TRUE(TIFFGetField(t.get(), TIFFTAG_PIXAR_IMAGEFULLLENGTH, &fullLength));
  EXPECT_EQ(fullWidth, 4000u);
  EXPECT_EQ(fullLength, 2000u);
  EXPECT_EQ(asciiTag(t.get(), TIFFTAG_DOCUMENTNAME), "pano");
  EXPECT_EQ(asciiTag(t.get(), TIFFTAG_PAGENAME), "src0.jpg");
  EXPECT_EQ(asciiTag(t.get(), TIFFTAG_IMAGEDESCRIPTION), "stitched with zeriv");
  std::uint32_t iccCount = 0;
  void* icc = nullptr;
  EXPECT_EQ(TIFFGetField(t.get(), TIFFTAG_ICCPROFILE, &iccCount, &icc), 0);
  std::uint16_t extraCount = 0, *extra = nullptr, photometric = 0;
  // The array belongs to libtiff and must not be freed. One extra sample means that each pixel
  // holds grey and alpha.
  ASSERT_TRUE(TIFFGetField(t.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra));
  EXPECT_EQ(extraCount, 1);
  EXPECT_EQ(extra[0], EXTRASAMPLE_UNASSALPHA);
  ASSERT_TRUE(TIFFGetField(t.get(), TIFFTAG_PHOTOMETRIC, &photometric));
  EXPECT_EQ(photometric, PHOTOMETRIC_MINISBLACK);
  std::uint32_t rowsPerStrip = 0;
  ASSERT_TRUE(TIFFGetField(t.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip));
  EXPECT_EQ(rowsPerStrip, 1u);
  const auto p = readPage(t.get());
  EXPECT_EQ(p.width, 3u);
  EXPECT_EQ(p.height, 2u);
  // Band 0 is grey and band 1 alpha. The transparent pixel still has its grey of 0 + 2 + 3 = 5:
  // unassociated alpha leaves the colour samples unmultiplied.
  EXPECT_EQ(p.at(2, 1, 0), 5);
  EXPECT_EQ(p.at(2, 1, 1), 0);
  EXPECT_EQ(p.at(1, 1, 1), 255);
}

// One table drives both halves: layer i is written from cases[i] and directory i is compared with
// it, so the order of the rows is the order of the pages. The lower-case "lzw" row expects code 1,
// uncompressed: names are matched by exact case.
TEST(TiffLayerWriter, EveryLayerIsAPageWithItsCompressionAndReadablePixels) {
  struct Case {
    const char* name;
    std::uint16_t code;
    bool warns;
  };
  // "JPEG" would be old-style JPEG, which libtiff cannot write: uncompressed with a warning.
  const Case cases[] = {{"LZW", 5, false},  {"DEFLATE", 32946, false}, {"PACKBITS", 32773, false},
                        {"JPEG", 1, true}, {"lzw", 1, false},         {"", 1, false}};
  const int n = int(std::size(cases));
  std::vector<Layer> layers;
  // Each layer has its own offset, so a position left over from the previous page would show.
  // Layer 3 lies at (450, 45), which is 3.0 and 0.3 in resolution units.
  for (int i = 0; i < n; ++i) layers.push_back({cases[i].name, vigra::Diff2D(150 * i, 15 * i), {}});
  // Only the second of the pages has a profile, so the loop below also finds a profile that leaks
  // into a later page. Five arbitrary bytes are enough, as they are only compared.
  layers[1].profile = vigra::ImageExportInfo::ICCProfile(5);
  for (int k = 0; k < 5; ++k) layers[1].profile[k] = static_cast<unsigned char>(0xA0 + k);

  std::ostringstream diagnostics;
  // The stream is replaced just for the writing. It has to be put back before diagnostics goes out
  // of scope, and before the first ASSERT, which could leave the test early.
  auto* previous = zeriv_utils::setDiagnosticStream(&diagnostics);
  const std::string path = tempFile("layers.tif");
  writeGreyLayers(path, layers);
  zeriv_utils::setDiagnosticStream(previous);

  int warnLines = 0;
  std::istringstream lines(diagnostics.str());
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test. A
    // line counts only if it also names JPEG.
    if (line.rfind("WARN: ", 0) == 0 && line.find("JPEG") != std::string::npos) ++warnLines;
  }
  EXPECT_EQ(warnLines, 1);

  auto t = openTiff(path, "r");
  // An ASSERT, because the loop selects each of the n directories in turn.
  ASSERT_EQ(TIFFNumberOfDirectories(t.get()), n);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_TRUE(TIFFSetDirectory(t.get(), tdir_t(i)));
    std::uint32_t subfile = 0;
    std::uint16_t page = 0, pages = 0;
    ASSERT_TRUE(TIFFGetField(t.get(), TIFFTAG_SUBFILETYPE, &subfile));
    EXPECT_EQ(subfile, std::uint32_t(FILETYPE_PAGE));
    ASSERT_TRUE(TIFFGetField(t.get(), TIFFTAG_PAGENUMBER, &page, &pages));
    EXPECT_EQ(page, i + 1);  // pages count from 1
    EXPECT_EQ(pages, n);
    float xpos = 0, ypos = 0;
    TIFFGetField(t.get(), TIFFTAG_XPOSITION, &xpos);
    TIFFGetField(t.get(), TIFFTAG_YPOSITION, &ypos);
    EXPECT_EQ(xpos, float(i));
    // For i = 1 this is 15 / 150 = 0.1, which float cannot hold exactly. The expected value is
    // divided in float too, so that it is rounded in the same way.
    EXPECT_EQ(ypos, float(15 * i) / 150.0f);
    EXPECT_EQ(asciiTag(t.get(), TIFFTAG_PAGENAME), "src" + std::to_string(i) + ".jpg");
    std::uint32_t iccCount = 0;
    void* icc = nullptr;
    const bool hasIcc = TIFFGetField(t.get(), TIFFTAG_ICCPROFILE, &iccCount, &icc) == 1;
    EXPECT_EQ(hasIcc, i == 1);
    if (hasIcc) {
      ASSERT_EQ(iccCount, 5u);
      EXPECT_EQ(std::memcmp(icc, layers[1].profile.data(), 5), 0);
    }
    const auto p = readPage(t.get());
    EXPECT_EQ(p.compression, cases[i].code);
    // Page 3 must give 30 here and 35 at (2, 1), so a page that repeats another layer's pixels
    // fails even when its tags are right.
    EXPECT_EQ(p.at(0, 0, 0), 10 * i);
    EXPECT_EQ(p.at(2, 1, 0), 10 * i + 5);
    EXPECT_EQ(p.at(2, 1, 1), 0);
    EXPECT_EQ(p.at(0, 1, 1), 255);
  }
}

// The alpha sample of a full and an empty mask, and the structure tags, per layer type.
template <class T>
struct LayerAlpha;
// The integer values are the mask's 255 times a power of two: 255 * 128 = 32640 for Int16, 255 *
// 256 = 65280 for UInt16, 255 * 2^23 for Int32 and 255 * 2^24 for UInt32. A full mask therefore
// stays a little below the largest value of the wider types.
template <> struct LayerAlpha<vigra::UInt8> { static constexpr double full = 255; };
template <> struct LayerAlpha<vigra::Int16> { static constexpr double full = 32640; };
template <> struct LayerAlpha<vigra::UInt16> { static constexpr double full = 65280; };
template <> struct LayerAlpha<vigra::Int32> { static constexpr double full = 2139095040.0; };
template <> struct LayerAlpha<vigra::UInt32> { static constexpr double full = 4278190080.0; };
template <> struct LayerAlpha<float> { static constexpr double full = 1.0; };
// This is 255 times the float nearest to 1/255, multiplied in double: 1 + 127 / 2^31. In float the
// same product rounds to 1.0, hence the different value above.
template <> struct LayerAlpha<double> { static constexpr double full = 1.0000000591389835; };

// Instantiated per pixel type, while LayerAlpha is looked up by component type, so RGBValue<float>
// shares the entry of float.
template <class Pixel>
class TiffLayerAlpha : public ::testing::Test {};
using LayerPixels =
    ::testing::Types<vigra::UInt8, vigra::Int16, vigra::UInt16, vigra::Int32, vigra::UInt32, float, double,
                     vigra::RGBValue<vigra::Int32>, vigra::RGBValue<vigra::UInt32>, vigra::RGBValue<float>,
                     vigra::RGBValue<double>, vigra::RGBValue<vigra::UInt8>, vigra::RGBValue<vigra::UInt16>>;
TYPED_TEST_SUITE(TiffLayerAlpha, LayerPixels);

// Writes two pixels of equal colour, one opaque and one transparent, and expects only the alpha
// sample to be converted to the range of the component type.
TYPED_TEST(TiffLayerAlpha, AlphaIsScaledAndComponentsAreUnchanged) {
  using Pixel = TypeParam;
  using Bands = PixelBands<Pixel>;
  using C = typename Bands::component_type;
  vigra::BasicImage<Pixel> image(2, 1);
  vigra::BImage alpha(2, 1);
  Pixel p;
  // Signed components get -7, -8, -9 and unsigned ones 7, 8, 9. std::is_signed_v holds for float
  // and double as well, so they are tested with negative values too. The values differ by band,
  // which exposes exchanged bands, and a clamp at zero would show.
  for (int b = 0; b < Bands::count; ++b) Bands::set(p, b, static_cast<C>(std::is_signed_v<C> ? -7 - b : 7 + b));
  image(0, 0) = p;
  image(1, 0) = p;
  alpha(0, 0) = 255;
  alpha(1, 0) = 0;
  const std::string path = tempFile("layer_alpha.tif");
  {
    // The writer has a block of its own, so that the file is closed and complete before it is
    // opened again for reading.
    auto t = openTiff(path, "w");
    writeTiffLayerTags(t.get(), "a", "b", "", 1, 1, vigra::Diff2D(0, 0), vigra::Size2D(2, 1), {});
    writeTiffLayerWithAlpha(vigra::srcImageRange(image), vigra::srcImage(alpha), t.get());
    flushTiffLayer(t.get());
  }
  auto t = openTiff(path, "r");
  std::uint16_t photometric = 0;
  TIFFGetField(t.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  EXPECT_EQ(photometric, Bands::count == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  const auto page = readPage(t.get());
  EXPECT_EQ(page.bands, Bands::count + 1);
  EXPECT_EQ(page.bits, sizeof(C) * 8);
  EXPECT_EQ(page.format, tiff_test::sampleFormatOf<C>());
  for (int b = 0; b < Bands::count; ++b) EXPECT_EQ(page.at(0, 0, b), double(Bands::get(p, b)));
  // Alpha follows the colour bands, so its index is Bands::count: 1 for grey, 3 for RGB. The
  // comparison is exact, also for double.
  EXPECT_EQ(page.at(0, 0, Bands::count), LayerAlpha<C>::full);
  EXPECT_EQ(page.at(1, 0, Bands::count), 0.0);
}

TEST(TiffLayerWriter, LibtiffFailuresThrowInsteadOfReportingSuccess) {
  const std::string path = tempFile("readonly_layer.tif");
  // Opening for reading needs an existing file, so a valid one is written first.
  writeGreyLayers(path, {{"", vigra::Diff2D(0, 0), {}}});
  auto t = openTiff(path, "r");  // a file open for reading refuses every scanline
  vigra::BImage image(3, 2, 1), alpha(3, 2, 255);
  EXPECT_THROW(writeTiffLayerWithAlpha(vigra::srcImageRange(image), vigra::srcImage(alpha), t.get()),
               std::runtime_error);

  auto w = openTiff(tempFile("empty_layer.tif"), "w");
  // Both corners have x = 1, so the range is 0 pixels wide but 2 rows high. A check of the height
  // alone would let it through.
  const auto empty = vigra::make_triple(image.upperLeft() + vigra::Diff2D(1, 0),
                                        image.upperLeft() + vigra::Diff2D(1, 2), image.accessor());
  EXPECT_THROW(writeTiffLayerWithAlpha(empty, vigra::srcImage(alpha), w.get()), std::runtime_error);
  // A null handle is an error of the caller and gives std::invalid_argument, which does not derive
  // from the std::runtime_error expected for the failures above.
  EXPECT_THROW(writeTiffLayerTags(nullptr, "", "", "", 1, 1, vigra::Diff2D(0, 0), vigra::Size2D(1, 1), {}),
               std::invalid_argument);
}

}  // namespace
}  // namespace vigra_ext
