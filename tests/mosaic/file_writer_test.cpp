// The one-file-per-image writer on hand-filled remapped images: names, placement on the
// region of interest or the region, side files, the order of its messages, and full-size
// layers that are the very bytes of a region-of-interest-sized copy's export.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vigra/copyimage.hxx>
#include <vigra/impex.hxx>
#include <vigra/impexalpha.hxx>
#include <vigra/stdimage.hxx>

#include "vigra_ext/impex/ImageAlphaAccessor.h"

#include "mosaic/MultiImageRemapper.h"
#include "mosaic/OutputNames.h"
#include "vigra_ext/CachedFileImage.h"
#include "tests/mosaic/file_fixture.h"
#include "tests/mosaic/mosaic_fixture.h"

namespace {

using Image = vigra::BasicImage<unsigned char>;
using Alpha = vigra::BasicImage<unsigned char>;
using Remapped = ZerivBase::Mosaic::RemappedPanoImage<Image, Alpha>;

// Makes writeRemappedImage callable from the tests and lets them set the base name directly, so
// that single images can be written without a whole stitch. The behaviour stays that of the base
// class.
class Writer : public ZerivBase::Mosaic::MultiImageRemapper<Image, Alpha> {
 public:
  using MultiImageRemapper::MultiImageRemapper;
  void setBase(const std::string& base) { m_basename = base; }
  void writeRemappedImage(Remapped& remapped, unsigned imageNumber, unsigned imageCount,
                          const ZerivBase::PanoramaOptions& options) override {
    MultiImageRemapper::writeRemappedImage(remapped, imageNumber, imageCount, options);
  }
};

constexpr unsigned kPanoW = 1000;
constexpr unsigned kPanoH = 500;

// A remapped image over region with value 7 and mask 255 everywhere.
void fill(Remapped& remapped, const ZerivBase::PanoramaOptions& options, const vigra::Rect2D& region) {
  // configure has to come first: it gives the image and the mask the size of region, and the two
  // fills then cover just that area.
  remapped.configure(mosaic_test::equirectSource(int(kPanoW), int(kPanoH)), options, region);
  remapped.m_image.init(7);
  remapped.m_mask.init(255);
}

struct Fixture {
  explicit Fixture(const std::string& name) : dir(file_test::freshFolder(name)) {
    options = mosaic_test::equirectPanorama(kPanoW, kPanoH);
    options.outputFormat = 3;
    options.tiffCompression = "NONE";
    // The region of interest is 800 x 400 and starts at (100, 50), so it differs from the 1000 x
    // 500 canvas in size and origin. A mix-up of the two shows in the expected sizes and
    // positions.
    options.setOutputRegion(vigra::Rect2D(100, 50, 900, 450));
    pano = mosaic_test::documentWith({mosaic_test::equirectSource(int(kPanoW), int(kPanoH))}, options);
    writer = std::make_unique<Writer>(*pano, progress);
    writer->setBase((dir / "pano").string());
  }
  std::filesystem::path dir;
  ZerivBase::PanoramaOptions options;
  std::unique_ptr<ZerivBase::Panorama> pano;
  file_test::RecordingMultiDisplay progress;
  // Declared last and therefore destroyed first, because the writer is built from pano and
  // progress, which should outlive it.
  std::unique_ptr<Writer> writer;
};

TEST(FileWriterNames, NumberedNamesAndShownFileParts) {
  EXPECT_EQ(ZerivBase::Mosaic::numberedOutputName("out/tmp/pano", 7, ".tif"), "out/tmp/pano0007.tif");
  // Four digits are a minimum width: 7 is padded to 0007, while 12345 keeps all its digits.
  EXPECT_EQ(ZerivBase::Mosaic::numberedOutputName("pano", 12345, ".tif"), "pano12345.tif");
  // Both kinds of slash separate folders whatever the platform, and the last one of either kind
  // decides, as the mixed path in the next check shows.
  EXPECT_EQ(ZerivBase::Mosaic::getPathFileName("C:\\pics\\a.jpg"), "a.jpg");
  EXPECT_EQ(ZerivBase::Mosaic::getPathFileName("dir/sub\\b.tif"), "b.tif");
  EXPECT_EQ(ZerivBase::Mosaic::getPathFileName("c.jpg"), "c.jpg");
}

TEST(FileWriterPlacement, UncroppedCoversTheRegionOfInterestCroppedOnlyTheRegion) {
  for (const bool cropped : {false, true}) {
    SCOPED_TRACE(cropped);
    Fixture f(cropped ? "writer_cropped" : "writer_uncropped");
    f.options.tiffSaveCropped = cropped;
    Remapped remapped;
    fill(remapped, f.options, vigra::Rect2D(300, 100, 500, 300));
    // The image number 3 goes into the file name; the count of 1 has no part in it.
    f.writer->writeRemappedImage(remapped, 3, 1, f.options);

    const std::string file = (f.dir / "pano0003.tif").string();
    const vigra::ImageImportInfo info(file.c_str());
    EXPECT_EQ(info.getCanvasSize(), vigra::Size2D(int(kPanoW), int(kPanoH)));
    vigra::BImage image(info.width(), info.height());
    vigra::BImage alpha(info.width(), info.height());
    vigra::importImageAlpha(info, vigra::destImage(image), vigra::destImage(alpha));
    // Cropped, the file holds only the 200 x 200 region, so pixel (0, 0) is already photo and the
    // position tag carries the offset on the canvas.
    if (cropped) {
      EXPECT_EQ(info.size(), vigra::Size2D(200, 200));
      EXPECT_EQ(info.getPosition(), vigra::Diff2D(300, 100));
      EXPECT_EQ(image(0, 0), 7);
      EXPECT_EQ(alpha(199, 199), 255);
    } else {
      // Uncropped, the region starts at (300 - 100, 100 - 50) = (200, 50) inside the file and
      // fills columns 200..399 and rows 50..249. The checks look at both corner pixels and at
      // their neighbours just outside, so a shift by one pixel is noticed.
      EXPECT_EQ(info.size(), vigra::Size2D(800, 400));
      EXPECT_EQ(info.getPosition(), vigra::Diff2D(100, 50));
      EXPECT_EQ(image(200, 50), 7);
      EXPECT_EQ(alpha(200, 50), 255);
      EXPECT_EQ(alpha(399, 249), 255);
      EXPECT_EQ(alpha(199, 50), 0);
      EXPECT_EQ(image(199, 50), 0);
      EXPECT_EQ(alpha(400, 249), 0);
      EXPECT_EQ(alpha(200, 250), 0);
    }
    // One message per image, showing the file name without its folder.
    EXPECT_EQ(f.progress.messages, std::vector<std::string>{"saving pano0003.tif"});
  }
}

TEST(FileWriterPlacement, EmptyRegionWritesNothingAndSaysNothing) {
  Fixture f("writer_empty");
  Remapped remapped;
  // The left and right edges are both 300, so the region has no width although it is 200 rows
  // high. One zero side is enough to make it empty.
  fill(remapped, f.options, vigra::Rect2D(300, 100, 300, 300));
  f.writer->writeRemappedImage(remapped, 0, 1, f.options);
  EXPECT_TRUE(std::filesystem::is_empty(f.dir));
  EXPECT_TRUE(f.progress.messages.empty());
}

TEST(FileWriterSideFiles, HdrWeightAndCoordinateImagesInOrder) {
  Fixture f("writer_side_files");
  f.options.tiffSaveCropped = false;
  f.options.writeCoordinateImages = true;
  f.options.outputMode = 1;
  f.options.outputPixelType = "FLOAT";
  Remapped remapped;
  fill(remapped, f.options, vigra::Rect2D(300, 100, 500, 300));
  using FloatImage = vigra::BasicImage<float>;
  using FloatRemapped = ZerivBase::Mosaic::RemappedPanoImage<FloatImage, Alpha>;
  // The pixel type is a parameter of the base class, so float layers need a writer type of their
  // own. It opens the same two things as Writer above.
  class FloatWriter : public ZerivBase::Mosaic::MultiImageRemapper<FloatImage, Alpha> {
   public:
    using MultiImageRemapper::MultiImageRemapper;
    void setBase(const std::string& base) { m_basename = base; }
    void writeRemappedImage(FloatRemapped& r, unsigned n, unsigned c, const ZerivBase::PanoramaOptions& o) override {
      MultiImageRemapper::writeRemappedImage(r, n, c, o);
    }
  } writer(*f.pano, f.progress);
  writer.setBase((f.dir / "pano").string());
  FloatRemapped hdr;
  hdr.configure(mosaic_test::equirectSource(int(kPanoW), int(kPanoH)), f.options, vigra::Rect2D(300, 100, 500, 300));
  hdr.m_image.init(0.5f);
  // A mask value between 0 and 255 shows whether the weight file stores the mask as it is: a mask
  // reduced to on and off could not give back 128.
  hdr.m_mask.init(128);
  writer.writeRemappedImage(hdr, 2, 1, f.options);

  // The mask message comes before the saving message, and the two coordinate files share a single
  // message at the end.
  const std::vector<std::string> expected{"Calculating mask", "saving pano0002.tif", "creating coordinate images"};
  EXPECT_EQ(f.progress.messages, expected);
  const vigra::ImageImportInfo weight((f.dir / "pano0002_gray.pgm").string().c_str());
  EXPECT_EQ(weight.size(), vigra::Size2D(800, 400));
  vigra::BImage w(800, 400);
  vigra::importImage(weight, vigra::destImage(w));
  EXPECT_EQ(w(200, 50), 128) << "the weight file keeps the remapped mask";
  // The file's corner lies outside the remapped region, where the weight must be zero.
  EXPECT_EQ(w(0, 0), 0);
  for (const char* suffix : {"_x.tif", "_y.tif"}) {
    const vigra::ImageImportInfo coords((f.dir / (std::string("pano0002") + suffix)).string().c_str());
    // Coordinate images cover the whole canvas, unlike the weight file, which covers only the
    // region of interest.
    EXPECT_EQ(coords.size(), vigra::Size2D(int(kPanoW), int(kPanoH))) << suffix;
    EXPECT_STREQ(coords.getPixelType(), "UINT16");
  }
  EXPECT_TRUE(std::filesystem::exists(f.dir / "pano0002.tif"));
}

// ---- full-size layers without a full-size copy ----

template <class Image, class Alpha>
class TypedWriter : public ZerivBase::Mosaic::MultiImageRemapper<Image, Alpha> {
  using Base = ZerivBase::Mosaic::MultiImageRemapper<Image, Alpha>;

 public:
  using Base::Base;
  // The base class depends on the template parameters, so its member is found only through this->.
  void setBase(const std::string& base) { this->m_basename = base; }
  void writeRemappedImage(typename Base::Remapped& r, unsigned n, unsigned c,
                          const ZerivBase::PanoramaOptions& o) override {
    Base::writeRemappedImage(r, n, c, o);
  }
};

// A file that cannot be opened gives an empty vector and no error, so callers have to rule out the
// empty case before comparing two files.
std::vector<char> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The layer as it was written from a copy: the region's pixels and mask copied into zero
// images of the region of interest's size (disk-backed mask), exported through vigra's own
// band writer with the writer's settings.
template <class Image, class Alpha>
void writeFromCopy(const ZerivBase::Mosaic::RemappedPanoImage<Image, Alpha>& remapped,
                   const ZerivBase::PanoramaOptions& options, const std::string& path) {
  const vigra::Rect2D& roi = options.outputRegion;
  Image image(roi.width(), roi.height());
  vigra::CachedFileImage<unsigned char> mask(roi.width(), roi.height());
  // Offset of the region inside the region of interest: for a region at (310, 120) and a region of
  // interest at (100, 50) it is (210, 70). The region has to lie fully inside, or the copies below
  // would write past the images.
  const vigra::Diff2D at = remapped.m_region.upperLeft() - roi.upperLeft();
  vigra::copyImage(vigra::srcImageRange(remapped.m_image), vigra::destIter(image.upperLeft() + at));
  vigra::copyImage(vigra::srcImageRange(remapped.m_mask), vigra::destIter(mask.upperLeft() + at));
  // Files are compared byte by byte, tags included, so each setting from here on has to equal the
  // writer's. A change to the resolution or any other tag there needs the same change here.
  vigra::ImageExportInfo info(path.c_str());
  info.setXResolution(150.0);
  info.setYResolution(150.0);
  info.setICCProfile(remapped.iccProfile);
  info.setPosition(roi.upperLeft());
  info.setCanvasSize(vigra::Size2D(int(options.width), int(options.height)));
  info.setPixelType(options.outputPixelType.c_str());
  info.setCompression(options.tiffCompression.c_str());
  // Mapping 0..1 onto 0..1 leaves the values alone. Without it vigra could stretch float samples
  // to the full range when they are saved as UINT16; with it 200.0 is stored as 200.
  info.setForcedRangeMapping(0.0, 1.0, 0.0, 1.0);
  const Image& i = image;
  const vigra::CachedFileImage<unsigned char>& m = mask;
  const auto view = vigra_ext::makeImageAlphaAccessor(i.upperLeft(), i.accessor(), m.upperLeft(), m.accessor());
  // Plain coordinates from (0, 0) to the size of the region of interest serve as iterators, and
  // the view turns each one into a pixel with its alpha. The false type picks vigra's path for
  // pixels of several bands.
  vigra::detail::exportImage(vigra::Diff2D(0, 0), vigra::Diff2D(roi.size()), view, info, vigra::VigraFalseType());
}

// Writes image 4 over each region through the writer and from a copy, and compares the files.
template <class Image, class Alpha>
void expectLayersAsFromACopy(const char* pixelType) {
  using Pixel = typename Image::value_type;
  // The cases differ in where blank space surrounds the layer: on all sides, only right and below,
  // only left and above, or nowhere. Each edge is thus seen with and without padding.
  const struct {
    const char* name;
    vigra::Rect2D region;
  } regions[] = {
      {"inside the region of interest", vigra::Rect2D(310, 120, 470, 230)},
      {"on its upper-left corner", vigra::Rect2D(100, 50, 180, 90)},
      {"on its lower-right corner", vigra::Rect2D(820, 400, 900, 450)},
      {"all of it", vigra::Rect2D(100, 50, 900, 450)},
  };
  for (const auto& r : regions) {
    SCOPED_TRACE(r.name);
    Fixture f(std::string("writer_bytes_") + pixelType);
    f.options.tiffSaveCropped = false;
    f.options.outputPixelType = pixelType;
    TypedWriter<Image, Alpha> writer(*f.pano, f.progress);
    writer.setBase((f.dir / "pano").string());
    ZerivBase::Mosaic::RemappedPanoImage<Image, Alpha> remapped;
    remapped.configure(mosaic_test::equirectSource(int(kPanoW), int(kPanoH)), f.options, r.region);
    // The pattern is drawn in plain memory images and copied over, which works alike for plain and
    // disk-cached containers.
    vigra::BasicImage<Pixel> pattern(r.region.width(), r.region.height());
    vigra::BImage mask(r.region.width(), r.region.height());
    for (int y = 0; y < pattern.height(); ++y)
      for (int x = 0; x < pattern.width(); ++x) {
        // Values stay within 0..250 and so fit every pixel type used here; x = 20, y = 1 gives 267
        // % 251 = 16. For RGB the value goes into all three channels.
        pattern(x, y) = Pixel(typename vigra::NumericTraits<Pixel>::ValueType((x * 13 + y * 7) % 251));
        // Every fifth diagonal is fully transparent, and the other mask values wrap at 256, as x =
        // 100, y = 1 shows: 301 becomes 45. Colour under a zero mask, such as 65 at (5, 0), must
        // reach the file as well, since the copy keeps it.
        mask(x, y) = (x + y) % 5 == 0 ? 0 : vigra::UInt8(x * 3 + y);
      }
    vigra::copyImage(vigra::srcImageRange(pattern), vigra::destImage(remapped.m_image));
    vigra::copyImage(vigra::srcImageRange(mask), vigra::destImage(remapped.m_mask));
    writer.writeRemappedImage(remapped, 4, 1, f.options);
    writeFromCopy(remapped, f.options, (f.dir / "copy.tif").string());

    const std::vector<char> want = fileBytes(f.dir / "copy.tif");
    // Without this check, two files that are both missing would count as equal.
    ASSERT_FALSE(want.empty());
    // The vectors are compared inside EXPECT_TRUE so that a failure does not print their bytes.
    EXPECT_TRUE(fileBytes(f.dir / "pano0004.tif") == want) << "tags or samples differ";
  }
}

TEST(FileWriterFullSize, LayerBytesAreThoseOfTheRegionOfInterestCopy) {
  // The three calls cover disk-cached RGB saved in its own type, float RGB converted to UINT16 on
  // saving, and grey pixels with a single colour band.
  expectLayersAsFromACopy<vigra::CachedFileImage<vigra::RGBValue<unsigned char>>,
                          vigra::CachedFileImage<unsigned char>>("UINT8");
  expectLayersAsFromACopy<vigra::BasicImage<vigra::RGBValue<float>>, vigra::BasicImage<unsigned char>>("UINT16");
  expectLayersAsFromACopy<vigra::BasicImage<unsigned short>, vigra::BasicImage<unsigned char>>("UINT16");
}

}  // namespace
