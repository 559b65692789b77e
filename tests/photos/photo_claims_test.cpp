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

void writeTiffClaim(const fs::path& path, std::uint32_t width, std::uint32_t height) {
  std::vector<tiff_bytes::Entry> entries = tiff_bytes::greyImage(width, height, height);
  tiff_bytes::entry(entries, 279).values = {64};
  tiff_bytes::write(path.string(), tiff_bytes::build(entries, std::string(64, '\x80')));
}

TEST_F(PhotoClaims, AClaimBeyondTheMemoryIsRefusedByNameBeforeDecoding) {
  platform::MemoryRoom room;
  room.freeWithSwap = std::uint64_t(2) << 30;
  const auto previous = platform::setMemoryRoomQuery([room] { return room; });
  writeTiffClaim(dir / "claims.tif", 15664, 32800);
  writeTgaClaim(dir / "claims.tga", 16384, 16384);
  writePngClaim(dir / "claims.png", 30000, 30000);
  writeTiffClaim(dir / "fits.tif", 64, 32);  // what it claims fits: its missing data shows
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
