// Photos that claim what they are not: a header claiming more pixels than the memory there is
// holds, refused before any decoder allocates; a TIFF Orientation of any integer type libtiff
// reads taken alike, and one that names no orientation refused when the photo is loaded.
#include "photos/ImageFile.h"
#include "photos/OriginalImage.h"
#include "image_test_support.h"

#include "platform/memory_room.h"
#include "tests/vigra_ext/tiff_bytes_fixture.h"

#include <wx/log.h>

#include <cstdint>
#include <iterator>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

using namespace image_test;

namespace {

using PhotoClaims = ImageTest;

std::uint32_t crc32Of(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void putBigEndian32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = char(v >> (24 - 8 * i));
}

// A small PNG whose header claims the size, with a header checksum that holds.
void writePngClaim(const fs::path& path, std::uint32_t width, std::uint32_t height) {
  ASSERT_TRUE(patternImage(8, 8).SaveFile(wx(path), wxBITMAP_TYPE_PNG));
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  putBigEndian32(bytes, 16, width);  // IHDR's data starts at 16, after its type at 12
  putBigEndian32(bytes, 20, height);
  putBigEndian32(bytes, 29, crc32Of(bytes.substr(12, 17)));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// 18 bytes of TGA header (true colour, 32 bits) and 4 of picture.
void writeTgaClaim(const fs::path& path, std::uint16_t width, std::uint16_t height) {
  std::string bytes(22, '\0');
  bytes[2] = 2;
  bytes[12] = char(width & 0xFF), bytes[13] = char(width >> 8);
  bytes[14] = char(height & 0xFF), bytes[15] = char(height >> 8);
  bytes[16] = 32;
  std::ofstream(path, std::ios::binary) << bytes;
}

// Zstandard (50000) has no floor of bytes per pixel: only the memory can refuse such a claim.
void writeTiffClaim(const fs::path& path, std::uint32_t width, std::uint32_t height, std::uint32_t compression = 1) {
  std::vector<tiff_bytes::Entry> entries = tiff_bytes::greyImage(width, height, height);
  tiff_bytes::entry(entries, 279).values = {64};
  tiff_bytes::entry(entries, 259).values = {compression};
  tiff_bytes::write(path.string(), tiff_bytes::build(entries, std::string(64, '\x80')));
}

TEST_F(PhotoClaims, AClaimBeyondTheMemoryIsRefusedByNameBeforeDecoding) {
  platform::MemoryRoom room;
  room.freeWithSwap = std::uint64_t(2) << 30;
  const auto previous = platform::setMemoryRoomQuery([room] { return room; });
  writeTiffClaim(dir / "claims.tif", 15664, 32800, 50000);
  writeTgaClaim(dir / "claims.tga", 16384, 16384);
  writePngClaim(dir / "claims.png", 30000, 30000);
  writeTiffClaim(dir / "fits.tif", 64, 32, 50000);  // what it claims fits: its missing data shows
  const struct {
    const char* name;
    const char* says;
  } cases[] = {
      {"claims.tif", "says it is 15664 x 32800 pixels; decoding it needs 6.2 GB, and 2.1 GB is free"},
      {"claims.tga", "says it is 16384 x 16384 pixels"},
      {"claims.png", "says it is 30000 x 30000 pixels"},
      {"fits.tif", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wxImage image;
    std::string why;
    EXPECT_FALSE(loadImageFile(wx(dir / c.name), image, &why));
    EXPECT_FALSE(image.IsOk());
    if (c.says) {
      EXPECT_NE(std::string::npos, why.find((dir / c.name).string())) << why;
      EXPECT_NE(std::string::npos, why.find(c.says)) << why;
    } else {
      EXPECT_EQ("", why);
    }
    // The image object says so in the loading's own words.
    OriginalImage photo;
    photo.setFileName(wx(dir / c.name));
    EXPECT_FALSE(photo.loadFromFile());
    if (c.says) {
      EXPECT_NE(std::string::npos, photo.loadFailure().find(c.says)) << photo.loadFailure();
    }
  }
  platform::setMemoryRoomQuery(previous);
}

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void putBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string le16(std::uint32_t v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A real JPEG with its frame's size replaced; exif, when given, goes in an APP1 segment.
std::string jpegClaim(std::uint16_t width, std::uint16_t height, const std::string& exif = {}) {
  const fs::path made = fs::temp_directory_path() / ("claim-" + std::to_string(::getpid()) + ".jpg");
  EXPECT_TRUE(patternImage(8, 8).SaveFile(wx(made), wxBITMAP_TYPE_JPEG));
  std::string bytes = fileBytes(made);
  fs::remove(made);
  const std::size_t sof = bytes.find("\xFF\xC0");
  bytes[sof + 5] = char(height >> 8), bytes[sof + 6] = char(height & 0xFF);
  bytes[sof + 7] = char(width >> 8), bytes[sof + 8] = char(width & 0xFF);
  if (!exif.empty()) {
    const std::string body = std::string("Exif\0\0", 6) + exif;
    const std::size_t n = body.size() + 2;
    bytes.insert(2, std::string{'\xFF', '\xE1', char(n >> 8), char(n & 0xFF)} + body);
  }
  return bytes;
}

// One picture of two colours whose LZW data is the few bytes given, ended or not.
std::string gifClaim(std::uint16_t width, std::uint16_t height, bool ended = true) {
  std::string bytes = "GIF89a" + le16(width) + le16(height) + std::string("\x80\0\0", 3) + std::string(6, '\0');
  bytes += "\x2C" + le16(0) + le16(0) + le16(width) + le16(height) + std::string(1, '\0');
  bytes += std::string("\x02\x02\x44\x01", 4);
  if (ended) bytes += std::string("\0\x3B", 2);
  return bytes;
}

// A bitmap's header (24 bits, the given compression) and a few bytes.
std::string dibHeader(std::uint32_t width, std::uint32_t height, std::uint16_t bits, std::uint32_t compression) {
  return le32(40) + le32(width) + le32(height) + le16(1) + le16(bits) + le32(compression) + std::string(20, '\0');
}

std::string bmpClaim(std::uint32_t width, std::uint32_t height, std::uint32_t compression = 0) {
  const std::string pixels = compression ? std::string("\0\1", 2) : std::string(16, '\x7F');
  return "BM" + le32(54 + std::uint32_t(pixels.size())) + le32(0) + le32(54) +
         dibHeader(width, height, 24, compression) + pixels;
}

// An icon (type 1) or cursor (type 2) of one bitmap claiming the size.
std::string iconClaim(std::uint32_t width, std::uint32_t height, std::uint16_t type = 1) {
  const std::string dib = dibHeader(width, 2 * height, 32, 0) + std::string(64, '\x40');
  return le16(0) + le16(type) + le16(1) + std::string{0, 0, 0, 0} + le16(1) + le16(32) +
         le32(std::uint32_t(dib.size())) + le32(22) + dib;
}

std::string aniClaim(std::uint32_t width, std::uint32_t height) {
  const std::string icon = iconClaim(width, height);
  std::string header = "anih" + le32(36) + le32(36) + le32(1) + le32(1) + std::string(16, '\0') + le32(1) + le32(1);
  const std::string frames = "fram" + ("icon" + le32(std::uint32_t(icon.size())) + icon);
  const std::string list = "LIST" + le32(std::uint32_t(frames.size())) + frames;
  const std::string body = "ACON" + header + list;
  return "RIFF" + le32(std::uint32_t(body.size())) + body;
}

// A photo of a few bytes claims hundreds of megapixels, in every format the toolkit reads and
// whatever the file is named: it is refused by name before a decoder allocates them, with as
// much memory as anyone could want, and no toolkit assertion is raised.
TEST_F(PhotoClaims, AClaimTheFileCannotHoldIsRefusedByNameBeforeDecoding) {
  platform::MemoryRoom room;
  room.freeWithSwap = std::uint64_t(1) << 42;
  const auto previous = platform::setMemoryRoomQuery([room] { return room; });
  const wxAssertHandler_t oldAssert = wxSetAssertHandler(
      [](const wxString& file, int line, const wxString&, const wxString& cond, const wxString&) {
        ADD_FAILURE() << "toolkit assertion " << cond << " at " << file << ":" << line;
      });
  std::vector<tiff_bytes::Entry> exif = tiff_bytes::greyImage(16, 16, 16);
  const std::string exifSays16 = tiff_bytes::build(exif, std::string(16 * 16, '\0'));
  for (const std::uint16_t side : {20000, 30000}) {
    const std::string n = std::to_string(side);
    writeTiffClaim(dir / ("claim" + n + ".tif"), side, side);
    writePngClaim(dir / ("claim" + n + ".png"), side, side);
    const struct {
      std::string name, bytes, says;
    } cases[] = {
        {"claim" + n + ".jpg", jpegClaim(side, side), "a JPEG of that size"},
        {"jpeg-bytes" + n + ".png", jpegClaim(side, side), "a JPEG of that size"},
        {"exif-says-16-" + n + ".jpg", jpegClaim(side, side, exifSays16), "a JPEG of that size"},
        {"claim" + n + ".gif", gifClaim(side, side), "a GIF of that size"},
        {"claim" + n + ".bmp", bmpClaim(side, side), "a BMP of that size"},
        {"claim" + n + ".ico", iconClaim(side, side), "an icon of that size"},
        {"claim" + n + ".cur", iconClaim(side, side, 2), "an icon of that size"},
        {"claim" + n + ".ani", aniClaim(side, side), "an icon of that size"},
        {"claim" + n + "-p3.ppm", "P3\n" + n + " " + n + "\n255\n0 0 0\n", "a PNM of that size"},
        {"claim" + n + "-p5.pgm", "P5\n" + n + " " + n + "\n255\n" + std::string(16, 'x'), "a PNM of that size"},
        {"claim" + n + "-p6.ppm", "P6 " + n + " " + n + " 255\n" + std::string(16, 'x'), "a PNM of that size"},
        {"claim" + n + ".tif", "", "a TIFF of that size"},
        {"claim" + n + ".png", "", "a PNG of that size"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      if (!c.bytes.empty()) putBytes(dir / c.name, c.bytes);
      wxImage image;
      std::string why;
      EXPECT_FALSE(loadImageFile(wx(dir / c.name), image, &why));
      EXPECT_FALSE(image.IsOk());
      EXPECT_NE(std::string::npos, why.find((dir / c.name).string() + " says it is " + n + " x " + n + " pixels, but"))
          << why;
      EXPECT_NE(std::string::npos, why.find(c.says)) << why;
    }
  }
  // A run-length bitmap may hold any size in a few bytes; past what the toolkit's image holds it
  // is refused all the same, where the toolkit's decoder would stop on an assertion.
  putBytes(dir / "rle30000.bmp", bmpClaim(30000, 30000, 1));
  wxImage image;
  std::string why;
  EXPECT_FALSE(loadImageFile(wx(dir / "rle30000.bmp"), image, &why));
  EXPECT_NE(std::string::npos, why.find("says it is 30000 x 30000 pixels; a picture is read here only up to")) << why;
  wxSetAssertHandler(oldAssert);
  platform::setMemoryRoomQuery(previous);
}

// A decode that ends before the picture does is an error, never a picture with grey or black
// rows: a JPEG whose scan stops short of its claimed blocks (libjpeg only warns of it), a GIF
// whose data runs to the end of the file.
TEST_F(PhotoClaims, ADecodeThatEndsEarlyIsRefused) {
  ASSERT_TRUE(patternImage(256, 256).SaveFile(wx(dir / "whole.jpg"), wxBITMAP_TYPE_JPEG));
  std::string jpeg = fileBytes(dir / "whole.jpg");
  const std::size_t scan = jpeg.find("\xFF\xDA");
  putBytes(dir / "short-scan.jpg", jpeg.substr(0, scan + (jpeg.size() - scan) / 3) + "\xFF\xD9");
  putBytes(dir / "short.gif", gifClaim(16, 16, false));
  const struct {
    const char* name;
    const char* says;
  } cases[] = {{"short-scan.jpg", "is cut short"}, {"short.gif", "its data ends before the picture's does"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wxImage image;
    std::string why;
    EXPECT_FALSE(loadImageFile(wx(dir / c.name), image, &why));
    EXPECT_NE(std::string::npos, why.find(c.says)) << why;
    OriginalImage photo;
    photo.setFileName(wx(dir / c.name));
    EXPECT_FALSE(photo.loadFromFile());
  }
  // The whole file decodes as the toolkit decodes it.
  wxImage mine, toolkits;
  ASSERT_TRUE(loadImageFile(wx(dir / "whole.jpg"), mine));
  ASSERT_TRUE(toolkits.LoadFile(wx(dir / "whole.jpg"), wxBITMAP_TYPE_JPEG));
  EXPECT_TRUE(samePixels(mine, toolkits));
}

// Records what the toolkit's log is given, as the program's log file would.
class LogRecord : public wxLog {
 public:
  LogRecord() : previous_(wxLog::SetActiveTarget(this)) {}
  ~LogRecord() override { wxLog::SetActiveTarget(previous_); }
  std::string text;

 protected:
  void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override { text += msg.utf8_string() + "\n"; }

 private:
  wxLog* previous_;
};

// Only a TIFF goes to the TIFF reader for its size: a JPEG or a PNG loads with nothing in the
// log, where each photo of a set once logged "Not a TIFF or MDI file" as an error.
TEST_F(PhotoClaims, APhotoOfAnotherFormatLogsNothingAsItLoads) {
  ASSERT_TRUE(patternImage(16, 8).SaveFile(wx(dir / "photo.jpg"), wxBITMAP_TYPE_JPEG));
  ASSERT_TRUE(patternImage(16, 8).SaveFile(wx(dir / "photo.png"), wxBITMAP_TYPE_PNG));
  for (const char* name : {"photo.jpg", "photo.png"}) {
    SCOPED_TRACE(name);
    LogRecord log;
    wxImage image;
    EXPECT_TRUE(loadImageFile(wx(dir / name), image));
    wxLog::FlushActive();
    EXPECT_EQ("", log.text);
  }
}

// A 3 x 2 grey photo with its Orientation entry of the given type and value.
void writeOrientedTiff(const fs::path& path, std::uint16_t type, std::uint32_t value) {
  std::vector<tiff_bytes::Entry> entries = tiff_bytes::greyImage(3, 2, 2);
  entries.push_back({274, type, {value}});
  tiff_bytes::write(path.string(), tiff_bytes::build(entries, std::string("\x10\x40\x70\xa0\xd0\xf0", 6)));
}

TEST_F(PhotoClaims, EveryOrientationEntryLibtiffReadsCountsAndAnImpossibleOneIsRefused) {
  // The SHORT entry, as cameras write it, is what the others must give.
  writeOrientedTiff(dir / "short6.tif", 3, 6);
  OriginalImage reference;
  reference.setFileName(wx(dir / "short6.tif"));
  ASSERT_TRUE(reference.loadFromFile());
  const std::shared_ptr<wxImage> upright = reference.getImage();
  ASSERT_TRUE(upright && upright->IsOk());
  ASSERT_EQ(2, upright->GetWidth());  // turned: stored 3 x 2
  const struct {
    const char* name;
    std::uint16_t type;
    std::uint32_t value;
    bool loads;
  } cases[] = {
      {"byte6.tif", 1, 6, true},    {"long6.tif", 4, 6, true},     {"long8-6.tif", 16, 6, true},
      {"short0.tif", 3, 0, false},  {"short9.tif", 3, 9, false},   {"short65535.tif", 3, 65535, false},
      {"long8-9.tif", 16, 9, false}, {"long70000.tif", 4, 70000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeOrientedTiff(dir / c.name, c.type, c.value);
    OriginalImage photo;
    photo.setFileName(wx(dir / c.name));
    ASSERT_EQ(c.loads, photo.loadFromFile()) << photo.loadFailure();
    if (c.loads) {
      EXPECT_EQ(reference.getOrientation(), photo.getOrientation());
      EXPECT_TRUE(samePixels(*upright, *photo.getImage()));
    } else {
      const std::string& why = photo.loadFailure();
      EXPECT_NE(std::string::npos, why.find((dir / c.name).string())) << why;
      EXPECT_NE(std::string::npos, why.find("Orientation as " + std::to_string(c.value))) << why;
    }
  }
}

}  // namespace
