/*
 * Checks how ReadReducedPicture shrinks large photo files: how wide the result is, that
 * panoShapeOf gives the same answer before and after, which pixels come out, and what it says when
 * there is no picture. The tests write their input into the fixture's folder, mostly from
 * patternImage, and read it back through the function. writeTiff varies the storage of one
 * picture, so that the same pixels are expected from different files. claimSize and writeTiffClaim
 * make headers that promise more than the file holds. The last test replaces the memory query of
 * the whole process and has to put the previous one back.
 */
#include "photos/ReducedPicture.h"
#include "photos/PanoShape.h"
#include "image_test_support.h"

#include "platform/memory_room.h"
#include "tests/vigra_ext/tiff_bytes_fixture.h"

#include <jpeglib.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

using namespace image_test;

namespace {

using ReducedPictureTest = ImageTest;

TEST_F(ReducedPictureTest, ALargeJpegIsReadSmallAndKeepsItsShape) {
  // minWidth is the least width the caller accepts, so the result is the smallest step that does
  // not fall below it. The cube strip, 12000 wide and asked for 2000, comes out 3000 wide, a
  // quarter; an eighth would be 1500 and too narrow. A side that does not divide is rounded up:
  // 1234 / 4 is 308.5 and gives 309.
  struct Case {
    const char* name;
    int width, height;
    int minWidth;
    int expectWidth, expectHeight;  // 0: only the shape and the bound are checked
  } cases[] = {
      {"sphere 8000 wide", 8000, 4000, 2000, 2000, 1000},
      {"sphere of odd height", 10238, 5119, 2000, 0, 0},
      {"cube strip", 12000, 2000, 2000, 3000, 500},
      {"stacked cube strip", 4002, 24012, 1000, 0, 0},
      {"narrower than asked", 1200, 600, 2000, 1200, 600},
      {"neither form", 4000, 1234, 1000, 1000, 309},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes over the file of the one before it, so a case has to save and read before
    // the next begins.
    const fs::path file = dir / "pano.jpg";
    ASSERT_TRUE(patternImage(c.width, c.height).SaveFile(wx(file), wxBITMAP_TYPE_JPEG));
    const wxImage picture = ReadReducedPicture(wx(file), c.minWidth);
    ASSERT_TRUE(picture.IsOk());
    // Both sides are rounded on their own when the picture shrinks, so its ratio can drift a
    // little from the file's. The shape has to survive that, which is why the odd sizes are among
    // the cases.
    EXPECT_EQ(panoShapeOf(c.width, c.height), panoShapeOf(picture.GetWidth(), picture.GetHeight()));
    if (c.expectWidth) {
      EXPECT_EQ(c.expectWidth, picture.GetWidth());
      EXPECT_EQ(c.expectHeight, picture.GetHeight());
    } else {
      // With no exact size given, at most half the file's width shows that the reading was
      // reduced: 10238 wide must give 5119 or less.
      EXPECT_LE(picture.GetWidth(), c.width / 2) << "read at full size";
    }
  }
}

TEST_F(ReducedPictureTest, OtherFormatsAreScaled) {
  const fs::path png = dir / "pano.png";
  // 6000 wide and asked for 2000 is a whole factor of 3, so both sides come out exact.
  ASSERT_TRUE(patternImage(6000, 3000).SaveFile(wx(png), wxBITMAP_TYPE_PNG));
  const wxImage picture = ReadReducedPicture(wx(png), 2000);
  ASSERT_TRUE(picture.IsOk());
  EXPECT_EQ(2000, picture.GetWidth());
  EXPECT_EQ(1000, picture.GetHeight());
}

// How a TIFF lays out its pixels.
struct TiffLayout {
  // Any other value selects strips, and tile is then ignored. One of the two must be set, as the
  // loops in writeTiff step by them.
  int rowsPerStrip = 0;  // 0: tiled
  // The side of a square tile in pixels; the TIFF format wants a multiple of 16.
  int tile = 0;
  bool alpha = false;  // an unassociated alpha, 128 at every pixel
  bool sixteenBits = false;
};

// Writes the picture block by block, where a block is either a tile or a strip, a strip being
// treated as a tile as wide as the picture. It returns void because the ASSERT macros leave the
// function with a plain return.
void writeTiff(const fs::path& path, const wxImage& picture, const TiffLayout& layout) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tiff);
  const int w = picture.GetWidth(), h = picture.GetHeight(), bands = layout.alpha ? 4 : 3;
  const int bytes = layout.sixteenBits ? 2 : 1;
  // TIFFSetField takes its values as variadic arguments, with no conversion to the type a tag
  // expects, so each number is cast to that type here.
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(w));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(h));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(8 * bytes));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(bands));
  // The bands of a pixel lie side by side, which the offset computed for each sample below relies
  // on.
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  // Declares what the fourth band is. Unassociated means that the colours are not multiplied by
  // the alpha.
  const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  if (layout.alpha) TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), extra);
  const int tileW = layout.rowsPerStrip ? w : layout.tile, tileH = layout.rowsPerStrip ? layout.rowsPerStrip : layout.tile;
  if (layout.rowsPerStrip)
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(layout.rowsPerStrip));
  else {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, std::uint32_t(layout.tile));
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, std::uint32_t(layout.tile));
  }
  std::vector<unsigned char> block(std::size_t(tileW) * tileH * bands * bytes);
  for (int y0 = 0; y0 < h; y0 += tileH)
    for (int x0 = 0; x0 < w; x0 += tileW) {
      // A tile at the right or bottom edge reaches past the picture, and the loops below fill just
      // the part inside. At 1001 columns in tiles of 64, the sixteenth tile has 41 columns of
      // picture and 23 of padding, which would otherwise keep pixels of the tile before.
      std::fill(block.begin(), block.end(), 0);
      for (int y = y0; y < std::min(h, y0 + tileH); ++y)
        for (int x = x0; x < std::min(w, x0 + tileW); ++x)
          for (int b = 0; b < bands; ++b) {
            const unsigned v = b < 3 ? picture.GetData()[(std::size_t(y) * w + x) * 3 + b] : 128;
            // The offset counts from the block's own corner and its rows are tileW apart, even
            // where the picture ends inside the block. In 64-pixel tiles of three 8-bit bands, the
            // pixel at x 65, y 2 belongs to the tile starting at x 64 and its red is at (2 * 64 +
            // 1) * 3 = 387.
            const std::size_t at = ((std::size_t(y - y0) * tileW + (x - x0)) * bands + b) * bytes;
            if (layout.sixteenBits) {
              // Times 257 puts v in both bytes; the 100 added in odd columns tells cutting from
              // rounding. A v of 100 becomes 25800 there, whose high byte is still 100, while
              // 25800 / 256 rounds to 101.
              const std::uint16_t wide = std::uint16_t(v * 257 + (x & 1) * 100);  // the low byte is cut
              std::memcpy(&block[at], &wide, 2);
            } else {
              block[at] = static_cast<unsigned char>(v);
            }
          }
      const tmsize_t n = tmsize_t(block.size());
      if (layout.rowsPerStrip) {
        // The last strip holds the rows that are left: 333 rows in strips of 7 end with one of 4.
        // A tile is written whole instead, padding included.
        const tmsize_t rows = std::min(tileH, h - y0);
        ASSERT_GE(TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, std::uint32_t(y0), 0), block.data(),
                                        rows * w * bands * bytes), 0);
      } else {
        ASSERT_GE(TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, std::uint32_t(x0), std::uint32_t(y0), 0, 0),
                                       block.data(), n), 0);
      }
    }
  // Closing writes out the directory, so the file can be read back from here on.
  TIFFClose(tiff);
}

// A TIFF or PNG streams in a band at a time and is shrunk on the way: the result is the picture
// as the toolkit reads it whole, each block of pixels averaged, up to the odd blocks at its
// right and bottom edge and whatever the file's strips, tiles, depth or alpha.
TEST_F(ReducedPictureTest, TiffAndPngAreShrunkAsTheyStreamIn) {
  // 1001 is 3 * 333 + 2, so blocks of 3 leave a narrower one at the right edge, while 333 rows
  // divide evenly.
  const wxImage picture = patternImage(1001, 333);
  const struct {
    const char* name;
    bool png;
    TiffLayout tiff;
  } cases[] = {
      {"png", true, {}},
      {"tiff, strips of 7 rows", false, {7, 0, false, false}},
      {"tiff, one strip", false, {333, 0, false, false}},
      {"tiff, 64-pixel tiles", false, {0, 64, false, false}},
      {"tiff with alpha", false, {16, 0, true, false}},
      {"tiff of 16 bits", false, {5, 0, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / (c.png ? "pano.png" : "pano.tif");
    if (c.png)
      ASSERT_TRUE(picture.SaveFile(wx(file), wxBITMAP_TYPE_PNG));
    else
      writeTiff(file, picture, c.tiff);
    wxImage whole;
    // The toolkit's reading of the same file is the measure, not the picture it was made from, so
    // that both sides have met the same alpha and the same cut to 8 bits.
    ASSERT_TRUE(whole.LoadFile(wx(file)));
    wxSize full;
    // The width wanted comes from a callback here. Three is the largest factor that keeps 300
    // columns, as 1001 / 3 is about 333 and 1001 / 4 about 250, hence the blocks of 3 below.
    const wxImage reduced = ReadReducedPicture(wx(file), [](int, int) { return 300; }, nullptr, &full);
    // The size reported is the file's own, not that of the reduced picture.
    EXPECT_EQ(wxSize(1001, 333), full);
    EXPECT_TRUE(samePixels(blockAverage(whole, 3), reduced));
    EXPECT_TRUE(samePixels(whole, ReadReducedPicture(wx(file), 2000))) << "narrower than asked: whole";
  }
}

// A progressive JPEG spreads the picture over several scans and the other kind here has one, so
// the test of bad files cuts and falsifies both.
void writeJpeg(const fs::path& path, int width, int height, bool progressive) {
  writeJpegFile(path, patternImage(width, height), {progressive});
}

std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file with its frame header (SOF0 or SOF2) claiming another size.
void claimSize(const fs::path& path, int width, int height) {
  std::string bytes = bytesOf(path);
  // The search starts after the two bytes that open a JPEG, and its bound keeps the last byte
  // written, i + 8, inside the file.
  for (std::size_t i = 2; i + 9 < bytes.size(); ++i)
    if (bytes[i] == '\xFF' && (bytes[i + 1] == '\xC0' || bytes[i + 1] == '\xC2')) {
      // After the marker come two bytes of length and one of sample depth, then the height and the
      // width, high byte first: 65500 is stored as FF DC.
      bytes[i + 5] = char(height >> 8), bytes[i + 6] = char(height);
      bytes[i + 7] = char(width >> 8), bytes[i + 8] = char(width);
      std::ofstream(path, std::ios::binary) << bytes;
      return;
    }
  FAIL() << "no frame header in " << path;
}

// A TIFF whose directory claims the size, with 64 bytes of picture in Zstandard, which has no
// floor of bytes per pixel: only the memory can refuse the claim.
void writeTiffClaim(const fs::path& path, std::uint32_t width, std::uint32_t height) {
  std::vector<tiff_bytes::Entry> entries = tiff_bytes::greyImage(width, height, height / 2);
  tiff_bytes::entry(entries, 259).values = {50000};
  // Tags 273 and 279 list the place and the byte count of each strip. There are two strips of half
  // the height, and both point at the same 64 bytes.
  tiff_bytes::entry(entries, 273).values = {tiff_bytes::kPixelsAt, tiff_bytes::kPixelsAt};
  tiff_bytes::entry(entries, 279).values = {64, 64};
  tiff_bytes::write(path.string(), tiff_bytes::build(entries, std::string(64, '\x80')));
}

// Files that give no picture say why, naming themselves: cut short (libjpeg would fill the rest
// grey), only a header or a claim its bytes cannot hold, a header claiming more than the memory
// there is (both checked before the decode starts), nonsense, or no file at all.
TEST_F(ReducedPictureTest, ABadFileGivesNothingAndSaysWhy) {
  platform::MemoryRoom room;
  // 2 GiB is 2147483648 bytes, which the message rounds to 2.1 GB. The TIFF claims 5,000,000,000
  // pixels, and at 4 bytes each they need the 20.0 GB it names. A fixed figure keeps the outcome
  // independent of the machine.
  room.freeWithSwap = std::uint64_t(2) << 30;
  const auto previous = platform::setMemoryRoomQuery([room] { return room; });
  writeJpeg(dir / "whole.jpg", 800, 400, false);
  writeJpeg(dir / "progressive.jpg", 800, 400, true);
  const std::string whole = bytesOf(dir / "whole.jpg"), progressive = bytesOf(dir / "progressive.jpg");
  std::ofstream(dir / "cut.jpg", std::ios::binary) << whole.substr(0, whole.size() / 2);
  std::ofstream(dir / "cut-progressive.jpg", std::ios::binary) << progressive.substr(0, progressive.size() / 3);
  // FF DA opens the first scan, so what stays is the header with its size and tables, and no pixel
  // data.
  std::ofstream(dir / "header.jpg", std::ios::binary) << whole.substr(0, whole.find("\xFF\xDA"));
  // Starts with the bytes a JPEG starts with, so a look at the signature alone does not show that
  // it is no picture.
  std::ofstream(dir / "nonsense.jpg", std::ios::binary) << "\xFF\xD8\xFFnot a picture";
  writeJpeg(dir / "bomb.jpg", 64, 32, true);
  // 65500 is the largest side libjpeg accepts, so the claim is not out of range by itself and has
  // to be weighed against the bytes in the file.
  claimSize(dir / "bomb.jpg", 65500, 65500);
  writeJpeg(dir / "bomb-one-scan.jpg", 64, 32, false);
  claimSize(dir / "bomb-one-scan.jpg", 65500, 65500);
  writeTiffClaim(dir / "bomb.tif", 100000, 50000);
  const struct {
    const char* name;
    // Pieces of the message that must all occur, which leaves the file's byte count between them
    // free to vary.
    std::vector<std::string> reason;
  } cases[] = {
      {"cut.jpg", {"is cut short"}},
      {"cut-progressive.jpg", {"is cut short"}},
      {"header.jpg", {"says it is 800 x 400 pixels, but its", "cannot hold them"}},
      {"bomb.jpg", {"says it is 65500 x 65500 pixels, but its", "cannot hold them"}},
      {"bomb-one-scan.jpg", {"says it is 65500 x 65500 pixels, but its", "cannot hold them"}},
      {"bomb.tif", {"says it is 100000 x 50000 pixels", "needs 20.0 GB, and 2.1 GB is free"}},
      {"nonsense.jpg", {"cannot be read as a picture"}},
      {"missing.jpg", {"cannot be opened"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(ReadReducedPicture(wx(dir / c.name), 2000, &why).IsOk());
    EXPECT_NE(std::string::npos, why.find((dir / c.name).string())) << why;
    for (const std::string& words : c.reason) EXPECT_NE(std::string::npos, why.find(words)) << why;
  }
  // The checks above are EXPECTs, which carry on after a failure, so a failed case still gets here
  // and later tests see the previous query.
  platform::setMemoryRoomQuery(previous);
}

}  // namespace
