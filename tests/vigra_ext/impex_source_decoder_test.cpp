// Source photos are read without mapping them: a TIFF cut short by another program while it is
// read is a named error, never a SIGBUS, and every layout the engine reads decodes as vigra's
// own codec decodes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

#include <vigra/codec.hxx>
#include <vigra/impex.hxx>
#include <vigra/multi_array.hxx>

#include "tests/vigra_ext/cut_tiff_fixture.h"
#include "tests/vigra_ext/tiff_test_util.h"
#include "vigra_ext/impex/SourceDecoder.h"

namespace {

using tiff_test::tempFile;

// Every sample of every row, band by band, as doubles.
template <class S>
std::vector<double> samplesAs(vigra::Decoder& decoder) {
  std::vector<double> out;
  // The offset is the distance, in samples, between neighbouring pixels of one band, so the same
  // loop reads interleaved rows and rows that hold a single band.
  const unsigned step = decoder.getOffset();
  for (unsigned y = 0; y < decoder.getHeight(); ++y) {
    // The decoder starts before the first row, so it must advance before each read, the first
    // included.
    decoder.nextScanline();
    for (unsigned b = 0; b < decoder.getNumBands(); ++b) {
      // The cast from the untyped row is unchecked: S must be the decoder's own sample type, which
      // allSamples makes sure of.
      const S* row = static_cast<const S*>(decoder.currentScanlineOfBand(b));
      for (unsigned x = 0; x < decoder.getWidth(); ++x) out.push_back(double(row[std::size_t(x) * step]));
    }
  }
  return out;
}

// Picks the sample type from the decoder's pixel type name. A double holds values of all these
// types exactly, 32-bit integers included, so results can be compared for equality. The rows are
// consumed on the way, so call it once per decoder.
std::vector<double> allSamples(vigra::Decoder& decoder) {
  const std::string type = decoder.getPixelType();
  if (type == "UINT8") return samplesAs<vigra::UInt8>(decoder);
  if (type == "UINT16") return samplesAs<vigra::UInt16>(decoder);
  if (type == "INT16") return samplesAs<vigra::Int16>(decoder);
  if (type == "UINT32") return samplesAs<vigra::UInt32>(decoder);
  if (type == "INT32") return samplesAs<vigra::Int32>(decoder);
  if (type == "FLOAT") return samplesAs<float>(decoder);
  if (type == "DOUBLE") return samplesAs<double>(decoder);
  throw std::runtime_error("unexpected pixel type " + type);
}

// width x height pixels of `bands` samples with distinct values, exported by vigra.
template <class T, int N>
std::string exported(const std::string& name, int width, int height, const char* compression,
                     bool placed = false) {
  using Pixel = std::conditional_t<N == 1, T, vigra::TinyVector<T, N>>;
  // A single band uses the bare sample type as its pixel, several bands a TinyVector; the first
  // has no operator[], hence the compile-time branch in the loop.
  vigra::MultiArray<2, Pixel> image(vigra::Shape2(width, height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int b = 0; b < N; ++b) {
        // The remainder keeps values within 0 to 119, which fits every sample type used here,
        // signed or not. Pixel (1, 2) of band 1 gets 7 + 26 + 31 = 64.
        const T value = T((x * 7 + y * 13 + b * 31) % 120);
        if constexpr (N == 1)
          image(x, y) = value;
        else
          image(x, y)[b] = value;
      }
  const std::string path = tempFile(name);
  vigra::ImageExportInfo info(path.c_str());
  info.setCompression(compression);
  // Adds the tags a placed file carries. The canvas is 60 wider and 40 higher than the image, so
  // position (30, 20) leaves equal margins on opposite sides.
  if (placed) {
    info.setXResolution(150);
    info.setYResolution(150);
    info.setPosition(vigra::Diff2D(30, 20));
    info.setCanvasSize(vigra::Size2D(width + 60, height + 40));
    const unsigned char profile[] = {1, 2, 3, 4, 5};
    info.setICCProfile(vigra::ImageExportInfo::ICCProfile(profile, profile + sizeof profile));
  }
  vigra::exportImage(image, info);
  return path;
}

// Two samples per pixel, each in its own plane.
std::string separatePlanes(const std::string& name, int width, int height) {
  const std::string path = tempFile(name);
  auto t = tiff_test::openTiff(path, "w");
  TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
  TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, std::uint32_t(height));
  TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, std::uint16_t(16));
  TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(4));
  TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
  TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  // RGB accounts for three of the four samples; the fourth has to be declared as alpha, and it is
  // what the decoder reports as one extra band.
  const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(t.get(), TIFFTAG_EXTRASAMPLES, std::uint16_t(1), extra);
  TIFFSetField(t.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // Three rows per strip make 17 rows into six strips per plane, the last with only two rows, so
  // reading has to cross strip ends and cope with a short strip.
  TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, std::uint32_t(3));
  std::vector<std::uint16_t> row(static_cast<std::size_t>(width));
  // Each plane is written completely before the next, its rows in order, because compressed strips
  // can only be filled sequentially.
  for (std::uint16_t s = 0; s < 4; ++s)
    for (int y = 0; y < height; ++y) {
      // For the 23x17 image the largest value is 2200 + 112 + 3000 = 5312, well within 16 bits.
      for (int x = 0; x < width; ++x) row[std::size_t(x)] = std::uint16_t(x * 100 + y * 7 + s * 1000);
      if (TIFFWriteScanline(t.get(), row.data(), std::uint32_t(y), s) < 0) throw std::runtime_error("write");
    }
  return path;
}

TEST(SourceDecoder, ReadsEveryLayoutAsVigrasCodecDoes) {
  const std::string directoryFirst = tempFile("source_directory_first.tif");
  // The fixture writes to a given path instead of returning one, so this file has to be made
  // before the table that lists it.
  tiff_fixture::writeDirectoryFirstTiff(directoryFirst, 40, 30);
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"RGB 8-bit, uncompressed", exported<vigra::UInt8, 3>("source_rgb8.tif", 37, 29, "NONE")},
      {"RGBA 8-bit, LZW, placed, with a profile", exported<vigra::UInt8, 4>("source_rgba8.tif", 37, 29, "LZW", true)},
      {"grey 16-bit, deflate", exported<vigra::UInt16, 1>("source_grey16.tif", 300, 200, "DEFLATE")},
      {"grey and alpha, signed 16-bit", exported<vigra::Int16, 2>("source_ga16.tif", 20, 10, "NONE")},
      {"RGB float", exported<float, 3>("source_rgbf.tif", 19, 11, "NONE")},
      {"RGB double", exported<double, 3>("source_rgbd.tif", 9, 5, "LZW")},
      {"grey unsigned 32-bit", exported<vigra::UInt32, 1>("source_u32.tif", 9, 5, "NONE")},
      {"directory before the pixels", directoryFirst},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<vigra::Decoder> ours = vigra_ext::openSourceDecoder(c.file);
    // Vigra's decoder opens the same file independently and serves as the reference for both the
    // header fields and the samples.
    const std::unique_ptr<vigra::Decoder> theirs = vigra::getDecoder(c.file);
    EXPECT_EQ(theirs->getPixelType(), ours->getPixelType());
    EXPECT_EQ(theirs->getWidth(), ours->getWidth());
    EXPECT_EQ(theirs->getHeight(), ours->getHeight());
    EXPECT_EQ(theirs->getNumBands(), ours->getNumBands());
    EXPECT_EQ(theirs->getNumExtraBands(), ours->getNumExtraBands());
    EXPECT_EQ(theirs->getPosition(), ours->getPosition());
    EXPECT_EQ(theirs->getCanvasSize(), ours->getCanvasSize());
    EXPECT_EQ(theirs->getXResolution(), ours->getXResolution());
    EXPECT_TRUE(theirs->getICCProfile() == ours->getICCProfile());
    // Each side picks its sample type from its own decoder; comparing as doubles then checks row,
    // band and column order along with the values.
    EXPECT_EQ(allSamples(*theirs), allSamples(*ours));
  }
}

// vigra's own codec reads these wrong; the values are the ones written.
TEST(SourceDecoder, ReadsSeparatePlanes) {
  const int width = 23, height = 17;
  const std::unique_ptr<vigra::Decoder> decoder =
      vigra_ext::openSourceDecoder(separatePlanes("source_planes.tif", width, height));
  // A wrong band count would make the sample comparison below meaningless, so the test stops here.
  ASSERT_EQ(4u, decoder->getNumBands());
  EXPECT_EQ(1u, decoder->getNumExtraBands());
  std::vector<double> expected;
  // The expected order is row, then band, then column, as samplesAs collects it, although the file
  // stores each plane whole.
  for (int y = 0; y < height; ++y)
    for (int s = 0; s < 4; ++s)
      for (int x = 0; x < width; ++x) expected.push_back(x * 100 + y * 7 + s * 1000);
  EXPECT_EQ(expected, allSamples(*decoder));
}

// A tiled file of `bands` unsigned or float samples with the values valueAt gives, in tiles of
// tile x tile pixels, the bands together or each in its own plane.
double valueAt(int x, int y, int b) { return (x * 7 + y * 13 + b * 31) % 120; }

// Builds the file tile by tile, with each sample taken from valueAt, so a test can work out the
// expected pixels without a second decoder.
template <class S>
std::string tiledTiff(const std::string& name, int width, int height, int bands, int tile, bool separate,
                      std::uint16_t compression) {
  const std::string path = tempFile(name);
  auto t = tiff_test::openTiff(path, "w");
  TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
  TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, std::uint32_t(height));
  TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, std::uint16_t(sizeof(S) * 8));
  TIFFSetField(t.get(), TIFFTAG_SAMPLEFORMAT, std::is_floating_point_v<S> ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
  TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(bands));
  TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, bands >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  // Grey and RGB need one and three samples; with two or four the last one has to be declared as
  // alpha.
  if (bands == 4 || bands == 2) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t.get(), TIFFTAG_EXTRASAMPLES, std::uint16_t(1), extra);
  }
  TIFFSetField(t.get(), TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t.get(), TIFFTAG_TILEWIDTH, std::uint32_t(tile));
  TIFFSetField(t.get(), TIFFTAG_TILELENGTH, std::uint32_t(tile));
  // Separate planes mean one pass per band with one sample per pixel; otherwise a single pass
  // holds all bands side by side. Four separate bands give 4 and 1, three interleaved ones 1 and
  // 3.
  const int planes = separate ? bands : 1, perPixel = separate ? 1 : bands;
  std::vector<S> block(std::size_t(tile) * tile * perPixel);
  for (int plane = 0; plane < planes; ++plane)
    for (int y0 = 0; y0 < height; y0 += tile)
      for (int x0 = 0; x0 < width; x0 += tile) {
        // Tiles at the right and lower edges are filled only in part; clearing first keeps the
        // previous tile's samples out of the rest.
        std::fill(block.begin(), block.end(), S(0));
        // Clips the tile to the image. With a width of 37 and tiles of 16, the third tile starts
        // at x = 32 and fills only 5 of its 16 columns.
        for (int y = y0; y < std::min(height, y0 + tile); ++y)
          for (int x = x0; x < std::min(width, x0 + tile); ++x)
            for (int k = 0; k < perPixel; ++k)
              block[(std::size_t(y - y0) * tile + (x - x0)) * perPixel + k] = S(valueAt(x, y, separate ? plane : k));
        // The tile is addressed by the pixel coordinates of its corner, not by an index; the plane
        // number matters only when the bands are stored separately.
        if (TIFFWriteTile(t.get(), block.data(), std::uint32_t(x0), std::uint32_t(y0), 0, std::uint16_t(plane)) < 0)
          throw std::runtime_error("write");
      }
  return path;
}

// Tiles are read a row of them at a time; the pixels are those written, the tiles' parts past
// the image's edges left out.
TEST(SourceDecoder, ReadsTiledFiles) {
  const struct {
    const char* name;
    std::string file;
    // The size as written, which the decoder's header and the expected samples are checked
    // against.
    int width, height, bands;
  } cases[] = {
      {"RGB 8-bit, tiles of 16, uncompressed", tiledTiff<vigra::UInt8>("tiled_rgb8.tif", 37, 29, 3, 16, false, 1), 37,
       29, 3},
      {"RGBA 16-bit planes, tiles of 32, LZW",
       tiledTiff<vigra::UInt16>("tiled_rgba16.tif", 50, 70, 4, 32, true, COMPRESSION_LZW), 50, 70, 4},
      {"grey float, one tile larger than the image, deflate",
       tiledTiff<float>("tiled_greyf.tif", 17, 9, 1, 32, false, COMPRESSION_ADOBE_DEFLATE), 17, 9, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<vigra::Decoder> decoder = vigra_ext::openSourceDecoder(c.file);
    // The expected samples are built from these dimensions, so a mismatch ends the test before
    // they are compared.
    ASSERT_EQ(unsigned(c.width), decoder->getWidth());
    ASSERT_EQ(unsigned(c.height), decoder->getHeight());
    ASSERT_EQ(unsigned(c.bands), decoder->getNumBands());
    std::vector<double> expected;
    for (int y = 0; y < c.height; ++y)
      for (int b = 0; b < c.bands; ++b)
        for (int x = 0; x < c.width; ++x) expected.push_back(valueAt(x, y, b));
    EXPECT_EQ(expected, allSamples(*decoder));
  }
}

// The file is opened and its header read; then another program cuts it. Mapped, the reader's
// next row past the cut was a SIGBUS that ended the process.
TEST(SourceDecoder, AFileCutAfterItWasOpenedIsAnErrorNamingIt) {
  const std::string directoryFirst = tempFile("cut_directory_first.tif");
  const struct {
    const char* name;
    std::string file;
    // The number of bytes left after the cut. The uncompressed image has 400 * 300 * 3 = 360000
    // bytes of samples in rows of 1200, so 100000 leaves some 83 rows readable and the error has
    // to arise partway through.
    off_t keep;
  } cases[] = {
      {"uncompressed, cut to 100000 bytes", exported<vigra::UInt8, 3>("cut_rgb8.tif", 400, 300, "NONE"), 100000},
      {"LZW, cut to a few bytes", exported<vigra::UInt16, 3>("cut_rgb16.tif", 300, 200, "LZW"), 16},
      {"directory first, emptied", (tiff_fixture::writeDirectoryFirstTiff(directoryFirst, 300, 200), directoryFirst),
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening must come before the cut, so that the header is read from the whole file and the
    // failure occurs while rows are read.
    std::unique_ptr<vigra::Decoder> decoder = vigra_ext::openSourceDecoder(c.file);
    // Truncating by path shortens the very file the decoder holds open, as another process would;
    // replacing the file would leave the open one intact.
    ASSERT_EQ(0, ::truncate(c.file.c_str(), c.keep));
    try {
      allSamples(*decoder);
      ADD_FAILURE() << "the cut file read as whole";
    } catch (const std::runtime_error& e) {
      // The message must contain the path, so that a user with many source photos can tell which
      // one failed.
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.file)) << e.what();
    }
  }
}

}  // namespace
