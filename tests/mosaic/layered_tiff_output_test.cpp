// Layered TIFF output read back with libtiff: pages, placement on the canvas, compression and
// the per-type sample layout with its alpha.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <csignal>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vigra/initimage.hxx>

#include "mosaic/TiffMultiLayerRemapper.h"
#include "vigra_ext/impex/SampleConversion.h"
#include "platform/run_temp_dir.h"
#include "tests/mosaic/mosaic_fixture.h"

using namespace ZerivBase;
using namespace ZerivBase::Mosaic;
using namespace mosaic_test;

namespace {

// Hands out images over its own table of regions (so a test can leave one empty), filled
// with one value, the mask 255 except 128 at the upper-left pixel.
template <class Image, class Alpha>
class TableRemapper : public SingleImageRemapper<Image, Alpha> {
 public:
  using Remapped = RemappedPanoImage<Image, Alpha>;
  using Value = typename Image::value_type;

  // The request's own region, document and options play no part: the region comes from the table
  // under the image number. Ownership of the result goes to the caller, who gives it back through
  // releaseRemapped().
  Remapped* loadAndRemap(const PanoramaData&, const PanoramaOptions&, unsigned imageNumber, vigra::Rect2D,
                         AppBase::MultiProgressDisplay&) override {
    auto r = std::make_unique<Remapped>();
    // The region has to be set before the fills, because it gives m_image and m_mask the size the
    // fills then cover.
    r->setROI(regions.at(imageNumber));
    vigra::initImage(vigra::destImageRange(r->m_image), value);
    vigra::initImage(vigra::destImageRange(r->m_mask), 255);
    // The single pixel is written through iterators, which plain and disk-cached masks both offer.
    // Its 128 lets a test see how a partial mask value is scaled to the sample type of the file.
    auto ul = r->m_mask.upperLeft();
    vigra::initImage(ul, ul + vigra::Diff2D(1, 1), r->m_mask.accessor(), 128);
    // Five filler bytes are enough, since the tests check only whether a layer carries a profile.
    if (imageNumber == profiled) r->iccProfile = vigra::ImageImportInfo::ICCProfile(5, 7);
    return r.release();
  }
  void releaseRemapped(Remapped* r) override { delete r; }

  // Keyed by image number. at() throws for a number without an entry, so an image meant to be
  // skipped needs an entry with an empty rectangle.
  std::map<unsigned, vigra::Rect2D> regions;
  Value value{};
  // The default matches no image number used here, so no layer gets a profile unless a test picks
  // one.
  unsigned profiled = ~0u;
};

// Returns a path without extension; the tests find the result under this base plus ".tif".
std::string tempBase(const std::string& name) { return (platform::runTempDir() / name).string(); }

// Owns the libtiff handle for one test. A failed open leaves tiff null and the readers below pass
// it on unchecked, so a test has to assert on tiff before it uses them.
struct TiffFile {
  explicit TiffFile(const std::string& name) : tiff(TIFFOpen(name.c_str(), "r")) {}
  ~TiffFile() {
    if (tiff) TIFFClose(tiff);
  }
  // TIFFGetField is variadic and cannot check its output argument, so T must be exactly the type
  // libtiff stores for the tag: 16 bits for the compression, 32 bits for the width, float for a
  // position, const char* for a text. An absent tag gives the fallback.
  template <class T>
  T tag(ttag_t t, T fallback = T()) const {
    T v = fallback;
    return TIFFGetField(tiff, t, &v) == 1 ? v : fallback;
  }
  // Two outputs are passed because a tag such as TIFFTAG_PAGENUMBER writes two 16-bit values; with
  // only one, libtiff would write through an argument that was never given.
  bool has(ttag_t t) const {
    std::uint16_t a = 0, b = 0;
    return TIFFGetField(tiff, t, &a, &b) == 1;
  }
  // Gives the page number and the total, or {0, 0} when the directory has no such tag.
  std::pair<int, int> page() const {
    std::uint16_t a = 0, b = 0;
    TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &a, &b);
    return {a, b};
  }
  TIFF* tiff;
};

// makeDocument() has to come before run(), which dereferences pano.
class LayeredTiffTest : public ::testing::Test {
 protected:
  using Grey = vigra::BasicImage<unsigned char>;

  // Three 100 x 60 images in a 300 x 150 panorama.
  void makeDocument(unsigned count) {
    std::vector<SrcPanoImage> images;
    for (unsigned i = 0; i < count; ++i) {
      // The crop does not shape the layers, as TableRemapper takes their regions from its own
      // table.
      SrcPanoImage img = croppedSource(300, 150, 1, vigra::Rect2D(0, 0, 100, 60));
      // The names need no real files behind them: nothing is loaded from disk, and they only come
      // back as page names.
      img.setFilename("/photos/img" + std::to_string(i) + ".jpg");
      images.push_back(img);
    }
    pano = documentWith(images, opts);
  }

  // The writer is local, so it is already destroyed when the test opens the file to read it back.
  template <class Image, class Alpha>
  void run(TableRemapper<Image, Alpha>& remapper, const std::string& base, std::set<unsigned> set) {
    TiffMultiLayerRemapper<Image, Alpha> writer(*pano, progress);
    writer.stitch(opts, set, base, remapper);
  }

  PanoramaOptions opts = equirectPanorama(300, 150);
  std::unique_ptr<Panorama> pano;
  AppBase::DummyMultiProgressDisplay progress;
};

}  // namespace

// Images 0 and 2 are written as pages 1 and 3 of 3, in two directories. The empty image 1 uses up
// its page number without leaving a directory.
TEST_F(LayeredTiffTest, PagesKeepTheirImageNumbersAcrossAGapAndSitOnTheWholeCanvas) {
  makeDocument(3);
  // The region of interest does not start at (0, 0): positions and canvas stay panorama-wide.
  opts.outputRegion = vigra::Rect2D(50, 20, 250, 140);
  TableRemapper<Grey, Grey> remapper;
  remapper.regions = {{0, vigra::Rect2D(100, 50, 130, 70)},
                      {1, vigra::Rect2D()},
                      {2, vigra::Rect2D(60, 30, 80, 40)}};
  remapper.profiled = 2;
  const std::string base = tempBase("layers_gap");
  run(remapper, base, {0, 1, 2});

  TiffFile file(base + ".tif");
  ASSERT_NE(file.tiff, nullptr);
  ASSERT_EQ(TIFFNumberOfDirectories(file.tiff), 2);
  // page is the image number plus one; x and y are the region's left and top edge divided by 150,
  // so image 0 at (100, 50) expects 100/150 and 50/150.
  struct Expected {
    int page, width, height;
    float x, y;
    const char* name;
    bool icc;
  };
  const Expected expected[] = {{1, 30, 20, 100.0f / 150.0f, 50.0f / 150.0f, "/photos/img0.jpg", false},
                               {3, 20, 10, 60.0f / 150.0f, 30.0f / 150.0f, "/photos/img2.jpg", true}};
  for (int d = 0; d < 2; ++d) {
    SCOPED_TRACE(d);
    ASSERT_EQ(TIFFSetDirectory(file.tiff, std::uint16_t(d)), 1);
    const Expected& e = expected[d];
    EXPECT_EQ(file.page(), std::make_pair(e.page, 3));
    EXPECT_EQ(file.tag<std::uint32_t>(TIFFTAG_SUBFILETYPE), std::uint32_t(FILETYPE_PAGE));
    EXPECT_EQ(file.tag<std::uint32_t>(TIFFTAG_IMAGEWIDTH), std::uint32_t(e.width));
    EXPECT_EQ(file.tag<std::uint32_t>(TIFFTAG_IMAGELENGTH), std::uint32_t(e.height));
    EXPECT_FLOAT_EQ(file.tag<float>(TIFFTAG_XPOSITION), e.x);
    EXPECT_FLOAT_EQ(file.tag<float>(TIFFTAG_YPOSITION), e.y);
    // The canvas is the full 300 x 150 panorama, although the region of interest measures only 200
    // x 120.
    EXPECT_EQ(file.tag<std::uint32_t>(TIFFTAG_PIXAR_IMAGEFULLWIDTH), 300u);
    EXPECT_EQ(file.tag<std::uint32_t>(TIFFTAG_PIXAR_IMAGEFULLLENGTH), 150u);
    EXPECT_STREQ(file.tag<const char*>(TIFFTAG_PAGENAME, ""), e.name);
    EXPECT_EQ(std::string(file.tag<const char*>(TIFFTAG_DOCUMENTNAME, "")), base);
    EXPECT_STREQ(file.tag<const char*>(TIFFTAG_IMAGEDESCRIPTION, ""), "stitched with zeriv");
    // This tag returns a byte count and a pointer. The bytes stay with libtiff and must not be
    // freed here.
    std::uint32_t iccSize = 0;
    void* icc = nullptr;
    EXPECT_EQ(TIFFGetField(file.tiff, TIFFTAG_ICCPROFILE, &iccSize, &icc) == 1, e.icc);
  }
}

TEST_F(LayeredTiffTest, OneImageDocumentHasNoPageTags) {
  makeDocument(1);
  TableRemapper<Grey, Grey> remapper;
  remapper.regions = {{0, vigra::Rect2D(0, 0, 10, 10)}};
  const std::string base = tempBase("layers_single");
  run(remapper, base, {0});
  TiffFile file(base + ".tif");
  ASSERT_NE(file.tiff, nullptr);
  EXPECT_EQ(TIFFNumberOfDirectories(file.tiff), 1);
  EXPECT_FALSE(file.has(TIFFTAG_PAGENUMBER));
  std::uint32_t subfile = 0;
  // A missing tag and a stored zero are both accepted, as zero is the tag's default in TIFF.
  EXPECT_EQ(TIFFGetField(file.tiff, TIFFTAG_SUBFILETYPE, &subfile) == 1 && subfile != 0, false);
}

// The comparison is case-sensitive: "LZW" selects the codec, while "lzw" is an unknown name and
// gives an uncompressed file instead of an error.
TEST_F(LayeredTiffTest, CompressionNamesMatchExactly) {
  makeDocument(1);
  const struct {
    const char* name;
    std::uint16_t code;
  } cases[] = {{"LZW", COMPRESSION_LZW},       {"lzw", COMPRESSION_NONE},         {"NONE", COMPRESSION_NONE},
               {"DEFLATE", COMPRESSION_DEFLATE}, {"PACKBITS", COMPRESSION_PACKBITS}, {"", COMPRESSION_NONE}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opts.tiffCompression = c.name;
    TableRemapper<Grey, Grey> remapper;
    remapper.regions = {{0, vigra::Rect2D(0, 0, 8, 4)}};
    remapper.value = 9;
    const std::string base = tempBase("layers_compression" + std::to_string(n++));
    run(remapper, base, {0});
    TiffFile file(base + ".tif");
    ASSERT_NE(file.tiff, nullptr);
    EXPECT_EQ(file.tag<std::uint16_t>(TIFFTAG_COMPRESSION), c.code);
    // Row 1 is read because row 0 starts with the pixel whose mask is 128. A row holds 8 pixels of
    // grey and alpha, 16 bytes, so row[0] is the value and row[1] the opaque alpha.
    std::vector<unsigned char> row(TIFFScanlineSize(file.tiff));
    ASSERT_EQ(TIFFReadScanline(file.tiff, row.data(), 1, 0), 1);
    EXPECT_EQ(row[0], 9);  // still readable whatever the codec
    EXPECT_EQ(row[1], 255);
  }
}

TEST_F(LayeredTiffTest, FileThatCannotBeCreatedIsAnErrorNamingIt) {
  makeDocument(1);
  TableRemapper<Grey, Grey> remapper;
  remapper.regions = {{0, vigra::Rect2D(0, 0, 8, 4)}};
  // The folder is never created, so opening the file has to fail. The message must contain the
  // whole path with its extension.
  const std::string base = (platform::runTempDir() / "no_such_folder" / "pano").string();
  try {
    run(remapper, base, {0});
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(base + ".tif"), std::string::npos) << e.what();
  }
}

TEST_F(LayeredTiffTest, LayerThatCannotBeWrittenLeavesNoCorruptFile) {
  makeDocument(1);
  TableRemapper<Grey, Grey> remapper;
  // 200 x 200 pixels of two bytes come to 80000 bytes before compression, far more than the 4096
  // allowed below.
  remapper.regions = {{0, vigra::Rect2D(0, 0, 200, 200)}};
  const std::string base = tempBase("layers_full_disk");
  // A file size limit stands in for a full disk.
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  // The signal has to be ignored before the limit drops. Its default action ends the process,
  // whereas an ignored signal lets the write fail with an ordinary error the writer can report.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered; with the hard limit untouched, the old value can be set again
  // without special rights.
  rlimit small = previous;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The outcome is only noted here and checked after the limit and the handler are back in place,
  // so that the reporting of a failure does not run under the small limit.
  bool threw = false;
  try {
    run(remapper, base, {0});
  } catch (const std::runtime_error&) {
    threw = true;
  }
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_TRUE(threw);
  EXPECT_FALSE(std::filesystem::exists(base + ".tif"));
}

namespace {

// Expected layout of one pixel type: bits, sample format, photometric, and the samples read
// back for the mask values 128 and 255.
struct Layout {
  // The numbers are those of the TIFF standard: format 1 is unsigned, 2 signed and 3 floating
  // point; photometric 1 is grey with black at zero, 2 is RGB.
  int bits, format, photometric;
  // Alpha is the mask divided by 255, times the largest value of the sample type, or times 1.0 for
  // floating point.
  double alpha128, alpha255;
};

// index counts samples, not pixels. The bytes are copied because the row buffer promises no
// alignment for T, and double holds each tested sample type exactly.
template <class T>
double sampleAt(const std::vector<unsigned char>& row, int index) {
  T v;
  std::memcpy(&v, row.data() + index * sizeof(T), sizeof(T));
  return double(v);
}

// T is the type of one sample in the file and must agree with expected.bits, since it sets the
// stride of the reads. The name becomes part of the file name, so each call needs its own. A
// failed ASSERT leaves only this helper, and the caller goes on with the next type.
template <class Image, class Alpha, class T>
void checkLayout(const PanoramaData& pano, const PanoramaOptions& opts, typename Image::value_type value,
                 const Layout& expected, const std::string& name) {
  SCOPED_TRACE(name);
  TableRemapper<Image, Alpha> remapper;
  remapper.regions = {{0, vigra::Rect2D(0, 0, 3, 2)}};
  remapper.value = value;
  AppBase::DummyMultiProgressDisplay progress;
  const std::string base = tempBase("layers_type_" + name);
  {
    // The inner scope destroys the writer before the file is opened for reading.
    TiffMultiLayerRemapper<Image, Alpha> writer(pano, progress);
    writer.stitch(opts, {0}, base, remapper);
  }
  TiffFile file(base + ".tif");
  ASSERT_NE(file.tiff, nullptr);
  const int channels = vigra_ext::PixelBands<typename Image::value_type>::count;
  EXPECT_EQ(file.tag<std::uint16_t>(TIFFTAG_BITSPERSAMPLE), expected.bits);
  EXPECT_EQ(file.tag<std::uint16_t>(TIFFTAG_SAMPLEFORMAT), expected.format);
  EXPECT_EQ(file.tag<std::uint16_t>(TIFFTAG_PHOTOMETRIC), expected.photometric);
  EXPECT_EQ(file.tag<std::uint16_t>(TIFFTAG_SAMPLESPERPIXEL), channels + 1);
  EXPECT_EQ(file.tag<std::uint16_t>(TIFFTAG_PLANARCONFIG), PLANARCONFIG_CONTIG);
  std::uint16_t extraCount = 0;
  std::uint16_t* extra = nullptr;
  // Exactly one extra sample, declared as unassociated alpha, tells readers that the colours are
  // not multiplied by it.
  ASSERT_EQ(TIFFGetField(file.tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra), 1);
  ASSERT_EQ(extraCount, 1);
  EXPECT_EQ(extra[0], EXTRASAMPLE_UNASSALPHA);
  std::vector<unsigned char> row(TIFFScanlineSize(file.tiff));
  ASSERT_EQ(TIFFReadScanline(file.tiff, row.data(), 0, 0), 1);
  EXPECT_EQ(sampleAt<T>(row, 0), double(vigra_ext::PixelBands<typename Image::value_type>::get(value, 0)));
  // Alpha follows the channels of its pixel: a grey row has it at samples 1 and 3, an RGB row at 3
  // and 7.
  EXPECT_DOUBLE_EQ(sampleAt<T>(row, channels), expected.alpha128);      // pixel (0, 0)
  EXPECT_DOUBLE_EQ(sampleAt<T>(row, 2 * channels + 1), expected.alpha255);  // pixel (1, 0)
}

}  // namespace

TEST_F(LayeredTiffTest, EveryPixelTypeWritesItsLayoutAndAnOpaqueAlphaAtFullScale) {
  makeDocument(1);
  using Mask = vigra::BasicImage<unsigned char>;
  using CachedMask = vigra::CachedFileImage<unsigned char>;
  checkLayout<vigra::BasicImage<unsigned char>, Mask, unsigned char>(*pano, opts, 200, {8, 1, 1, 128, 255}, "uint8");
  // 32767 * 128 / 255 is 16447.75 and is stored rounded, as 16448.
  checkLayout<vigra::BasicImage<short>, Mask, short>(*pano, opts, -300, {16, 2, 1, 16448, 32767}, "int16");
  checkLayout<vigra::BasicImage<unsigned short>, Mask, unsigned short>(*pano, opts, 40000,
                                                                       {16, 1, 1, 32896, 65535}, "uint16");
  // 4294967295 / 255 is exactly 16843009, and 128 times that gives 2155905152 with nothing to
  // round.
  checkLayout<vigra::BasicImage<unsigned int>, Mask, unsigned int>(*pano, opts, 7,
                                                                   {32, 1, 1, 2155905152.0, 4294967295.0},
                                                                   "uint32");
  checkLayout<vigra::BasicImage<int>, Mask, int>(*pano, opts, -7, {32, 2, 1, 1077952576.0, 2147483647.0}, "int32");
  // The file keeps single precision, so the expected 128 / 255 goes through float as well; the
  // plain double quotient would not compare equal.
  checkLayout<vigra::BasicImage<float>, Mask, float>(*pano, opts, 0.25f, {32, 3, 1, double(float(128 / 255.0)), 1.0},
                                                     "float");
  checkLayout<vigra::BasicImage<double>, Mask, double>(*pano, opts, 0.5, {64, 3, 1, 128 / 255.0, 1.0}, "double");
  checkLayout<vigra::BasicImage<vigra::RGBValue<float>>, Mask, float>(
      *pano, opts, vigra::RGBValue<float>(0.5f, 0.25f, 1.0f), {32, 3, 2, double(float(128 / 255.0)), 1.0}, "rgb_float");
  // Disk-cached images are paired with a cached mask here, which takes the writer through its
  // iterators for that image type.
  checkLayout<vigra::CachedFileImage<vigra::RGBValue<unsigned char>>, CachedMask, unsigned char>(
      *pano, opts, vigra::RGBValue<unsigned char>(1, 2, 3), {8, 1, 2, 128, 255}, "cached_rgb8");
  checkLayout<vigra::CachedFileImage<vigra::RGBValue<unsigned short>>, CachedMask, unsigned short>(
      *pano, opts, vigra::RGBValue<unsigned short>(1000, 2, 3), {16, 1, 2, 32896, 65535}, "cached_rgb16");
}
