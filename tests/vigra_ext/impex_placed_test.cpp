// An image placed on a larger empty canvas is written, tags and samples, byte for byte as
// vigra's own export writes a canvas-sized copy of it with the image copied in and zero
// pixels and alpha around it; with its mask as alpha and alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <vigra/basicimage.hxx>
#include <vigra/copyimage.hxx>
#include <vigra/impex.hxx>
#include <vigra/rgbvalue.hxx>

#include "tests/vigra_ext/tiff_test_util.h"
#include "vigra_ext/CachedFileImage.h"
#include "vigra_ext/impex/ExportImageWithAlpha.h"
#include "vigra_ext/impex/ImageAlphaAccessor.h"

namespace vigra_ext {
namespace {

using tiff_test::tempFile;

// A file that can't be opened gives an empty vector instead of an error, so callers check that the
// expected bytes are not empty before comparing; otherwise two missing files would count as equal.
std::vector<char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Integer values over the whole range, real ones beyond an 8-bit file's with halves; the mask
// has runs of 0 and 255 between other values.
template <class Pixel>
vigra::BasicImage<Pixel> patternImage(vigra::Size2D size, unsigned seed) {
  using Bands = PixelBands<Pixel>;
  using C = typename Bands::component_type;
  // The seed alone decides the sequence, so a mismatch can be reproduced by running the test
  // again.
  std::mt19937 rng(seed);
  vigra::BasicImage<Pixel> image(size.x, size.y);
  for (auto it = image.begin(); it != image.end(); ++it)
    for (int b = 0; b < Bands::count; ++b) {
      // Runs from -2999.75 / 256, about -11.7, to 66999.5 / 256, about 261.7, so a conversion to
      // UINT8 meets values below 0 and above 255 as well as fractions.
      const double v = (double(rng() % 70000) - 3000.0 + (rng() % 2 ? 0.5 : 0.25)) / 256.0;
      // Integer pixels ignore v and take the low bits of a further draw, which covers the
      // component type's whole range, negative values included for Int16.
      Bands::set(*it, b, std::is_floating_point_v<C> ? C(v) : static_cast<C>(rng()));
    }
  return image;
}

vigra::BImage patternMask(vigra::Size2D size) {
  vigra::BImage mask(size.x, size.y);
  // Columns go in groups of three: 0 to 2 are 0, 3 to 5 are 255, 6 to 8 vary, then the pattern
  // repeats. The varying values wrap at 256: x = 35, y = 22 gives 267, stored as 11. A 1x1 mask is
  // a single 0, so the one-pixel placement also checks that the colour under a zero alpha is
  // written the same way.
  for (int y = 0; y < size.y; ++y)
    for (int x = 0; x < size.x; ++x) mask(x, y) = (x / 3) % 3 == 0 ? 0 : (x / 3) % 3 == 1 ? 255 : vigra::UInt8(x * 7 + y);
  return mask;
}

// The canvas-sized copy written through vigra's own band writer, with the settings
// exportImageWithAlpha gives the encoder.
template <class Pixel>
void writeCanvasCopy(const vigra::BasicImage<Pixel>& image, const vigra::BImage& mask, vigra::Diff2D offset,
                     vigra::Size2D canvas, vigra::ImageExportInfo info) {
  // A BasicImage built from its size alone starts out zeroed; that provides the zero pixels and
  // zero alpha around the copied image.
  vigra::BasicImage<Pixel> full(canvas.x, canvas.y);
  vigra::BImage fullMask(canvas.x, canvas.y);
  // The iterator copy has no bounds check, so offset plus image size must lie within the canvas.
  vigra::copyImage(vigra::srcImageRange(image), vigra::destIter(full.upperLeft() + offset));
  vigra::copyImage(vigra::srcImageRange(mask), vigra::destIter(fullMask.upperLeft() + offset));
  // Const references select the read-only iterators and accessors for the combined view.
  const vigra::BasicImage<Pixel>& f = full;
  const vigra::BImage& m = fullMask;
  const auto view = makeImageAlphaAccessor(f.upperLeft(), f.accessor(), m.upperLeft(), m.accessor());
  // Mapping 0..1 onto 0..1 is the identity. It keeps vigra from stretching the value range when
  // the file's type is narrower than the pixel's, so values are converted but not rescaled. The
  // info is passed by value, so the caller's settings stay as they were.
  info.setForcedRangeMapping(0.0, 1.0, 0.0, 1.0);
  // The false type selects vigra's writer for multi-band pixels. Even a grey image needs it here,
  // because the view adds the alpha as a further band.
  vigra::detail::exportImage(vigra::Diff2D(0, 0), vigra::Diff2D(canvas), view, info, vigra::VigraFalseType());
}

struct Placement {
  const char* name;
  vigra::Size2D image;
  vigra::Diff2D offset;
  vigra::Size2D canvas;
};
// The corner cases touch the canvas edges exactly: 53 + 37 = 90 and 27 + 23 = 50. The single pixel
// sits in the last column of the first row.
const Placement kPlacements[] = {
    {"inside", {37, 23}, {11, 7}, {90, 50}},
    {"at the upper-left corner", {37, 23}, {0, 0}, {90, 50}},
    {"at the lower-right corner", {37, 23}, {53, 27}, {90, 50}},
    {"the whole canvas", {90, 50}, {0, 0}, {90, 50}},
    {"one pixel", {1, 1}, {89, 0}, {90, 50}},
};

struct FileKind {
  const char* file;
  const char* pixelType;  // "" keeps the image's type
  const char* compression;
};

// The image alone: vigra's ordinary export of the canvas copy.
template <class Pixel>
void writeCanvasCopy(const vigra::BasicImage<Pixel>& image, vigra::Diff2D offset, vigra::Size2D canvas,
                     const vigra::ImageExportInfo& info) {
  vigra::BasicImage<Pixel> full(canvas.x, canvas.y);
  vigra::copyImage(vigra::srcImageRange(image), vigra::destIter(full.upperLeft() + offset));
  const vigra::BasicImage<Pixel>& f = full;
  // No range mapping is forced here, so vigra would rescale for a narrower file type. The tests
  // without alpha therefore use only file kinds that keep the image's own type.
  vigra::exportImage(vigra::srcImageRange(f), info);
}

// Writes every placement of Pixel images, held in ImageContainer with a MaskContainer (with
// alpha) or alone (WithMask false), in each file kind both ways and compares the files.
template <class Pixel, class ImageContainer, class MaskContainer, bool WithMask = true>
void expectSameFiles(const std::vector<FileKind>& kinds) {
  for (const FileKind& kind : kinds) {
    for (const Placement& p : kPlacements) {
      SCOPED_TRACE(std::string(kind.file) + " " + kind.pixelType + " " + kind.compression + ", " + p.name);
      const auto image = patternImage<Pixel>(p.image, 11);
      const auto mask = patternMask(p.image);
      // Both writers get their settings from here, so the two infos differ only in the path. An
      // empty pixel type or compression leaves vigra's default in place.
      const auto settings = [&](const std::string& path) {
        vigra::ImageExportInfo info(path.c_str());
        if (*kind.pixelType) info.setPixelType(kind.pixelType);
        if (*kind.compression) info.setCompression(kind.compression);
        // The position and canvas size are tags about a page around the file, separate from the
        // placement inside it: the 90x50 file at (300, 40) ends at (390, 90), well within
        // 1000x400.
        info.setPosition(vigra::Diff2D(300, 40));
        info.setCanvasSize(vigra::Size2D(1000, 400));
        info.setXResolution(150.0);
        info.setYResolution(150.0);
        return info;
      };
      const std::string want = tempFile(std::string("placed_want.") + kind.file);
      const std::string got = tempFile(std::string("placed_got.") + kind.file);
      if constexpr (WithMask)
        writeCanvasCopy(image, mask, p.offset, p.canvas, settings(want));
      else
        writeCanvasCopy(image, p.offset, p.canvas, settings(want));
      {
        // The image is copied into the container type under test, so the export reads through that
        // container's own iterators, while the expected file always comes from the plain in-memory
        // image.
        ImageContainer held(p.image.x, p.image.y);
        MaskContainer heldMask(p.image.x, p.image.y);
        vigra::copyImage(vigra::srcImageRange(image), vigra::destImage(held));
        vigra::copyImage(vigra::srcImageRange(mask), vigra::destImage(heldMask));
        const ImageContainer& h = held;
        const MaskContainer& hm = heldMask;
        vigra::ImageExportInfo info = settings(got);
        if constexpr (WithMask)
          exportPlacedImageWithAlpha(h.upperLeft(), h.lowerRight(), h.accessor(), hm.upperLeft(), hm.accessor(),
                                     p.offset, p.canvas, info);
        else
          exportPlacedImage(h.upperLeft(), h.lowerRight(), h.accessor(), p.offset, p.canvas, info);
      }
      const std::vector<char> wantBytes = fileBytes(want);
      ASSERT_FALSE(wantBytes.empty());
      // Comparing inside EXPECT_TRUE reports just that the files differ; EXPECT_EQ would print
      // bytes from both.
      EXPECT_TRUE(fileBytes(got) == wantBytes);
    }
  }
}

TEST(ExportPlaced, DiskCachedRgbMatchesTheCanvasCopy) {
  using Rgb8 = vigra::RGBValue<vigra::UInt8>;
  using Rgb16 = vigra::RGBValue<vigra::UInt16>;
  expectSameFiles<Rgb8, vigra::CachedFileImage<Rgb8>, vigra::CachedFileImage<vigra::UInt8>>(
      {{"tif", "UINT8", "NONE"}, {"tif", "UINT8", "LZW"}, {"png", "", ""}});
  // The UINT8 file takes 16-bit samples from the whole range, so most of them don't fit the file's
  // type and both writers must convert them alike.
  expectSameFiles<Rgb16, vigra::CachedFileImage<Rgb16>, vigra::CachedFileImage<vigra::UInt8>>(
      {{"tif", "UINT16", "NONE"}, {"tif", "UINT8", "NONE"}});
}

TEST(ExportPlaced, InMemoryImagesMatchTheCanvasCopyAlsoWhenConverted) {
  using RgbF = vigra::RGBValue<float>;
  // FLOAT stores the samples as they are, INT16 has to round their fractions, and UINT8 has to
  // deal with values outside 0..255 as well.
  expectSameFiles<RgbF, vigra::BasicImage<RgbF>, vigra::BImage>(
      {{"tif", "FLOAT", "NONE"}, {"tif", "UINT8", "NONE"}, {"tif", "INT16", "NONE"}});
  expectSameFiles<vigra::Int16, vigra::BasicImage<vigra::Int16>, vigra::BImage>(
      {{"tif", "", "NONE"}, {"tif", "UINT8", "NONE"}});
  expectSameFiles<double, vigra::BasicImage<double>, vigra::BImage>({{"tif", "DOUBLE", "NONE"}});
}

TEST(ExportPlaced, ImagesWithoutAlphaMatchTheCanvasCopy) {
  using Rgb8 = vigra::RGBValue<vigra::UInt8>;
  expectSameFiles<vigra::UInt8, vigra::CachedFileImage<vigra::UInt8>, vigra::BImage, false>(
      {{"pgm", "", ""}, {"tif", "", "NONE"}});
  expectSameFiles<vigra::UInt16, vigra::BasicImage<vigra::UInt16>, vigra::BImage, false>({{"tif", "", "NONE"}});
  expectSameFiles<Rgb8, vigra::BasicImage<Rgb8>, vigra::BImage, false>({{"tif", "", "LZW"}});
}

// A canvas of many strips, most of them empty: every tag setting the exports use comes out as
// vigra writes it, empty strips of a compressed file included, and an uncompressed file keeps
// its empty canvas as holes instead of written zeros.
TEST(ExportPlaced, LargeMostlyEmptyCanvasMatchesTheCanvasCopyWithHoles) {
  using Rgb8 = vigra::RGBValue<vigra::UInt8>;
  struct Case {
    const char* name;
    const char* compression;
    vigra::Diff2D position;
    double xres, yres;
    // A zero width means the canvas size is not set at all, while {2500, 0} does set it, with a
    // height of 0.
    vigra::Size2D canvasTag;
    bool icc;
    bool holes;  // uncompressed, and settings written without vigra's encoder
  };
  // In the narrower canvas case the file starts at x = 7 and is 2500 wide, so it ends at 2507,
  // past the tag's 2500.
  const Case cases[] = {
      {"uncompressed, placed, all tags", "NONE", {300, 40}, 150.0, 150.0, {5000, 2000}, true, true},
      {"uncompressed, at the origin", "NONE", {0, 0}, 150.0, 150.0, {2500, 1300}, false, true},
      {"uncompressed, no resolution", "NONE", {12, 9}, 0.0, 0.0, {0, 0}, false, true},
      {"one resolution only", "NONE", {12, 9}, 0.0, 300.0, {2500, 0}, false, true},
      {"negative position", "NONE", {-3, 4}, 150.0, 100.0, {5000, 2000}, false, false},
      {"canvas tag narrower than the placed file", "NONE", {7, 0}, 72.0, 72.0, {2500, 1300}, false, true},
      {"default compression", "", {0, 0}, 0.0, 0.0, {0, 0}, false, false},
      {"LZW, all tags", "LZW", {30, 20}, 72.0, 72.0, {2600, 1400}, true, false},
  };
  const vigra::Size2D canvas(2500, 1300);
  const vigra::Size2D size(400, 300);
  // The image covers columns 1700 to 2099 and rows 650 to 949, which leaves 1000 of the 1300 rows
  // entirely empty, both above and below it.
  const vigra::Diff2D offset(1700, 650);
  const auto image = patternImage<Rgb8>(size, 5);
  const auto mask = patternMask(size);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto settings = [&](const std::string& path) {
      vigra::ImageExportInfo info(path.c_str());
      if (*c.compression) info.setCompression(c.compression);
      info.setPosition(c.position);
      info.setXResolution(c.xres);
      info.setYResolution(c.yres);
      if (c.canvasTag.x > 0) info.setCanvasSize(c.canvasTag);
      if (c.icc) {
        // The bytes needn't form a real profile, since the test only checks that both writers
        // store them alike. ICCProfile copies them, so the local array may go out of scope.
        const unsigned char profile[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        info.setICCProfile(vigra::ImageExportInfo::ICCProfile(profile, profile + sizeof profile));
      }
      return info;
    };
    const std::string want = tempFile("placed_large_want.tif");
    const std::string got = tempFile("placed_large_got.tif");
    writeCanvasCopy(image, mask, offset, canvas, settings(want));
    vigra::ImageExportInfo info = settings(got);
    exportPlacedImageWithAlpha(image.upperLeft(), image.lowerRight(), image.accessor(), mask.upperLeft(),
                               mask.accessor(), offset, canvas, info);
    const std::vector<char> wantBytes = fileBytes(want);
    ASSERT_FALSE(wantBytes.empty());
    EXPECT_TRUE(fileBytes(got) == wantBytes);
    // Holes read back as zeros, so the byte comparison can't tell them from written zeros; only
    // the space used on disk can.
    if (c.holes) {
      const auto stored = tiff_test::allocatedBytes(got);
      // At four bytes per pixel the canvas takes 13,000,000 bytes and the 300 rows crossing the
      // image take 3,000,000, so half leaves ample room even if those rows are stored in full.
      EXPECT_LT(stored, wantBytes.size() / 2) << "the empty canvas was written out";
    }
  }
}

// vigra would map the value range into a narrower file type; the placed writer only writes
// values unmapped.
TEST(ExportPlaced, ImageThatWouldBeRescaledIsRefused) {
  // At (1, 1) the 4x4 image fits the 8x8 canvas, so the refusal can only come from the float to
  // UINT8 conversion. With alpha the same conversion is accepted, because there the values are
  // never rescaled.
  const vigra::BasicImage<float> image(4, 4, 0.5f);
  vigra::ImageExportInfo info(tempFile("placed_rescaled.tif").c_str());
  info.setPixelType("UINT8");
  EXPECT_THROW(exportPlacedImage(image.upperLeft(), image.lowerRight(), image.accessor(), vigra::Diff2D(1, 1),
                                 vigra::Size2D(8, 8), info),
               std::invalid_argument);
}

// A file that cannot be created fails as vigra's own encoders fail, with the system's reason
// where the TIFF writer is ours; nothing is left behind.
TEST(ExportPlaced, FileThatCannotBeCreatedIsAPreconditionFailure) {
  const vigra::BasicImage<vigra::UInt8> image(10, 10);
  const vigra::BImage mask(10, 10);
  const char* kinds[][2] = {{"tif", "NONE"}, {"tif", "LZW"}, {"tif", ""}, {"png", ""}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(std::string(kind[0]) + " " + kind[1]);
    // The parent folder doesn't exist, so creating the file fails whatever the format.
    const std::string path = tempFile("no-such-folder/placed." + std::string(kind[0]));
    vigra::ImageExportInfo info(path.c_str());
    if (*kind[1]) info.setCompression(kind[1]);
    // The exception is caught by hand, not with EXPECT_THROW, because its message has to be
    // inspected too.
    try {
      exportPlacedImageWithAlpha(image.upperLeft(), image.lowerRight(), image.accessor(), mask.upperLeft(),
                                 mask.accessor(), vigra::Diff2D(5, 5), vigra::Size2D(100, 50), info);
      ADD_FAILURE() << "no exception";
    } catch (const vigra::PreconditionViolation& e) {
      // For PNG only the exception's type is checked, not its text.
      if (std::string(kind[0]) == "tif") {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("No such file or directory")) << e.what();
      }
    }
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST(ExportPlaced, ImageBeyondTheCanvasIsRefusedBeforeAnyFile) {
  const vigra::BasicImage<vigra::UInt8> image(10, 10);
  const vigra::BImage mask(10, 10);
  const struct {
    const char* name;
    // Each offset is one pixel too far on one side: 91 + 10 = 101 exceeds the width of 100, and 41
    // + 10 = 51 exceeds the height of 50.
    vigra::Diff2D offset;
  } cases[] = {{"left", {-1, 0}}, {"above", {0, -1}}, {"right", {91, 0}}, {"below", {0, 41}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tempFile(std::string("placed_outside_") + c.name + ".tif");
    vigra::ImageExportInfo info(path.c_str());
    EXPECT_THROW(exportPlacedImageWithAlpha(image.upperLeft(), image.lowerRight(), image.accessor(),
                                            mask.upperLeft(), mask.accessor(), c.offset, vigra::Size2D(100, 50),
                                            info),
                 std::invalid_argument);
    // The bounds must be checked before the file is opened, or a refused export would leave a file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

}  // namespace
}  // namespace vigra_ext
