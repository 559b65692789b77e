// TGA photos, which only the toolkit's handler reads: loaded upright whatever corner the file
// starts from, and read by the remap through the same loader, pixel for pixel.
#include "photos/ImageFile.h"
#include "image_test_support.h"
#include "vigra_ext/impex/SourceDecoder.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace image_test;

namespace {

// An uncompressed true-colour TGA of the picture, its rows and columns stored from the corner
// the descriptor names; with an alpha of x + y where asked.
void writeTga(const fs::path& path, const wxImage& picture, bool fromTop, bool fromRight, bool alpha) {
  const int w = picture.GetWidth(), h = picture.GetHeight();
  unsigned char header[18] = {};
  header[2] = 2;
  // Sizes are 16 bits with the low byte first: a width of 37 is stored as 37, 0.
  header[12] = static_cast<unsigned char>(w & 0xFF);
  header[13] = static_cast<unsigned char>(w >> 8);
  header[14] = static_cast<unsigned char>(h & 0xFF);
  header[15] = static_cast<unsigned char>(h >> 8);
  header[16] = alpha ? 32 : 24;
  // Bit 0x20 says the rows start at the top, bit 0x10 that the columns start at the right, and the
  // low four bits count the alpha bits. From the bottom right with alpha this is 0x18.
  header[17] = static_cast<unsigned char>((fromTop ? 0x20 : 0) | (fromRight ? 0x10 : 0) | (alpha ? 8 : 0));
  std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      // Turns the place in the file into the place in the picture. Of 37 x 23 pixels stored from
      // the bottom left, the first is x 0, y 22; from the top right it is x 36, y 0.
      const int y = fromTop ? row : h - 1 - row, x = fromRight ? w - 1 - col : col;
      // TGA keeps a pixel as blue, green, red, the reverse of wxImage's order.
      bytes += char(picture.GetBlue(x, y));
      bytes += char(picture.GetGreen(x, y));
      bytes += char(picture.GetRed(x, y));
      if (alpha) bytes += char((x + y) & 0xFF);
    }
  std::ofstream(path, std::ios::binary) << bytes;
}

using TgaPhotoTest = ImageTest;

TEST_F(TgaPhotoTest, LoadsUprightAndTheRemapReadsTheSamePixels) {
  const wxImage picture = patternImage(37, 23);
  const struct {
    const char* name;
    bool fromTop, fromRight, alpha;
  } cases[] = {
      {"from the bottom left, as most files are", false, false, false},
      {"from the top left", true, false, false},
      {"from the bottom right, with alpha", false, true, true},
      {"from the top right", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "photo.tga";
    writeTga(file, picture, c.fromTop, c.fromRight, c.alpha);
    wxImage loaded;
    std::string why;
    ASSERT_TRUE(loadImageFile(wx(file), loaded, &why)) << why;
    ASSERT_EQ(picture.GetSize(), loaded.GetSize());
    // The sizes were asserted equal first, because std::equal would otherwise read past the end of
    // a smaller image.
    EXPECT_TRUE(std::equal(picture.GetData(), picture.GetData() + 37 * 23 * 3, loaded.GetData()));

    const std::unique_ptr<vigra::Decoder> decoder = vigra_ext::openSourceDecoder(file.string());
    // Alpha counts both in the number of bands and as the one extra band.
    ASSERT_EQ(c.alpha ? 4u : 3u, decoder->getNumBands());
    EXPECT_EQ(c.alpha ? 1u : 0u, decoder->getNumExtraBands());
    EXPECT_EQ("UINT8", decoder->getPixelType());
    std::vector<unsigned char> expected, read;
    for (int y = 0; y < 23; ++y) {
      // Steps to the next row, and is needed before the first one too.
      decoder->nextScanline();
      for (int x = 0; x < 37; ++x)
        for (unsigned b = 0; b < decoder->getNumBands(); ++b) {
          // The fourth band must hold the x + y that writeTga stored, at most 36 + 22 = 58, so it
          // does not wrap in a byte.
          expected.push_back(b < 3 ? picture.GetData()[(y * 37 + x) * 3 + b] : static_cast<unsigned char>(x + y));
          // The offset is the distance between two samples of one band, so this reads interleaved
          // and separate bands alike.
          read.push_back(static_cast<const unsigned char*>(decoder->currentScanlineOfBand(b))[x * decoder->getOffset()]);
        }
    }
    EXPECT_EQ(expected, read);
  }
}

}  // namespace
