// What a saved panorama carries of its photos and of its place on the sphere, written and read
// back by Exiv2; and a sphere cut to its photos read back as the whole sphere.
#include "photos/PanoramaMetadata.h"
#include "photos/PlacedSphere.h"
#include "photos/ReducedPicture.h"
#include "image_test_support.h"
#include "tests/shell/small_disk.h"

#include <exiv2/exiv2.hpp>

#include <optional>

using namespace image_test;

namespace {

// A profile-shaped block of bytes (header size, signature), distinct per seed.
std::vector<unsigned char> profileBytes(unsigned char seed) {
  std::vector<unsigned char> icc(560);
  // Values wrap at 256. Two seeds differ in every byte apart from the eight fixed ones below, so
  // mixed-up profiles can't compare equal.
  for (std::size_t i = 0; i < icc.size(); ++i) icc[i] = static_cast<unsigned char>(i * 31 + seed);
  icc[0] = 0, icc[1] = 0, icc[2] = 0x02, icc[3] = 0x30;  // 560, big-endian
  icc[36] = 'a', icc[37] = 'c', icc[38] = 's', icc[39] = 'p';
  return icc;
}

// The date decides whether EXIF is written at all: with an empty one tagPhoto also skips the GPS
// place and the direction, while the profile is independent of it.
struct Camera {
  std::string date;  // empty: no EXIF at all
  bool gps = false;
  std::optional<std::vector<unsigned char>> icc;
  double direction = -1;  // the compass heading the photo was taken towards, when >= 0
};

void tagPhoto(const fs::path& path, const Camera& c) {
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
  image->readMetadata();
  if (!c.date.empty()) {
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Make"] = "Quillcam";
    exif["Exif.Image.Model"] = "Q 7";
    exif["Exif.Photo.LensModel"] = "Wide 14mm";
    exif["Exif.Photo.DateTimeOriginal"] = c.date;
    exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(6);
    if (c.gps) {
      exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
      exif["Exif.GPSInfo.GPSLatitude"] = "46/1 30/1 1234/100";
      exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
      exif["Exif.GPSInfo.GPSLongitude"] = "7/1 58/1 0/1";
    }
    // Stored as a fraction in tenths of a degree, 100.0 as 1000/10; finer parts are cut off.
    if (c.direction >= 0) exif["Exif.GPSInfo.GPSImgDirection"] = Exiv2::Rational(int(c.direction * 10), 10);
  }
  if (c.icc) {
    Exiv2::DataBuf buf(c.icc->data(), long(c.icc->size()));
    // With false Exiv2 takes the block without testing it, which is enough for bytes that only
    // have the shape of a profile.
    image->setIccProfile(buf, false);
  }
  image->writeMetadata();
}

// Returns the embedded profile, or nothing when there is none. It is looked for first where Exiv2
// keeps it for the image as a whole, then in the TIFF tag, so that one helper serves all the
// formats tested.
std::vector<unsigned char> fileProfile(const fs::path& path) {
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
  image->readMetadata();
  if (image->iccProfileDefined())
    return std::vector<unsigned char>(image->iccProfile()->pData_, image->iccProfile()->pData_ + image->iccProfile()->size_);
  const auto it = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.InterColorProfile"));
  if (it == image->exifData().end()) return {};
  std::vector<unsigned char> bytes(it->size());
  // The value is a plain run of bytes, so no byte order applies.
  it->copy(bytes.data(), Exiv2::invalidByteOrder);
  return bytes;
}

class PanoramaMetadataTest : public ImageTest {
 protected:
  std::string photo(const std::string& name, const Camera& c) {
    const fs::path p = dir / name;
    EXPECT_TRUE(patternImage(64, 48).SaveFile(wx(p), wxBITMAP_TYPE_JPEG));
    tagPhoto(p, c);
    return p.string();
  }
};

// The first case lists its photos out of order: the earliest date belongs to the second photo and
// the latest to the third, so taking the first and last of the list would fail. Only one of them
// has a GPS place, which is enough for the panorama to have one. A profile is taken over only when
// all photos share it.
TEST_F(PanoramaMetadataTest, PhotosTellCameraDatesPlaceAndTheirSharedProfile) {
  const auto adobe = profileBytes(1), other = profileBytes(2);
  struct Case {
    const char* name;
    std::vector<Camera> photos;
    bool camera, gps;
    std::string first, last;
    bool profile;
  } cases[] = {
      {"camera, GPS and one profile",
       {{"2024:05:02 10:00:07", true, adobe}, {"2024:05:02 09:59:58", false, adobe}, {"2024:05:02 10:01:00", false, adobe}},
       true, true, "2024:05:02 09:59:58", "2024:05:02 10:01:00", true},
      {"no EXIF, no profile", {{}, {}}, false, false, "", "", false},
      {"one photo without the profile", {{"2024:01:01 00:00:00", false, adobe}, {"2024:01:01 00:00:01", false, {}}},
       true, false, "2024:01:01 00:00:00", "2024:01:01 00:00:01", false},
      {"two profiles", {{"", false, adobe}, {"", false, other}}, false, false, "", "", false},
      {"a date of blanks counts for none", {{"    :  :     :  :  ", false, {}}}, true, false, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PlacedPhoto> photos;
    // The index keeps the file names of a case apart, since its photos are all written to one
    // directory.
    for (std::size_t i = 0; i < c.photos.size(); ++i)
      photos.push_back({photo(std::string(c.name) + std::to_string(i) + ".jpg", c.photos[i]), 0.0});
    const PanoramaMetadata m = CollectPhotoMetadata(photos);
    // Photos without any EXIF count too.
    EXPECT_EQ(int(c.photos.size()), m.photoCount);
    EXPECT_EQ(c.camera ? "Quillcam" : "", m.make);
    EXPECT_EQ(c.camera ? "Q 7" : "", m.model);
    EXPECT_EQ(c.camera ? "Wide 14mm" : "", m.lens);
    EXPECT_EQ(c.first, m.firstDate);
    EXPECT_EQ(c.last, m.lastDate);
    EXPECT_EQ(c.gps, !m.gps.empty());
    EXPECT_EQ(c.profile ? adobe : std::vector<unsigned char>(), m.icc);
  }
}

TEST_F(PanoramaMetadataTest, TheHeadingOfTheCentreFollowsAPhotosCompass) {
  Camera c{"2024:05:02 10:00:00", true, {}, 100.0};
  // The photo looks 30 degrees right of the sphere's centre, towards 100 degrees: the centre
  // faces 70; one 120 degrees left of it faces 220.
  const PanoramaMetadata m = CollectPhotoMetadata({{photo("a.jpg", c), 30.0}});
  EXPECT_NEAR(70.0, *m.heading, 1e-9);
  // The direction of a single photo is turned into the heading of the centre and must not be
  // copied along with the place as well.
  for (const auto& tag : m.gps) EXPECT_EQ(std::string::npos, tag.first.find("GPSImgDirection")) << "one photo's";
  EXPECT_NEAR(220.0, *CollectPhotoMetadata({{photo("b.jpg", c), -120.0}}).heading, 1e-9);
  // Below zero tagPhoto writes no direction. The place is still there, but a place alone gives no
  // heading.
  c.direction = -1;
  EXPECT_FALSE(CollectPhotoMetadata({{photo("c.jpg", c), 0.0}}).heading);
}

TEST_F(PanoramaMetadataTest, WrittenIntoEachFormatAndReadBack) {
  PanoramaMetadata m;
  m.photoCount = 9;
  m.make = "Quillcam", m.model = "Q 7", m.lens = "Wide 14mm";
  m.firstDate = "2024:05:02 09:59:58", m.lastDate = "2024:05:02 10:01:00";
  m.gps = {{"Exif.GPSInfo.GPSLatitudeRef", "N"}, {"Exif.GPSInfo.GPSLatitude", "46/1 30/1 1234/100"}};
  m.heading = 70.0;
  m.icc = profileBytes(5);
  // In order: width and height of the full sphere, left and top of the picture on it, and the
  // picture's own width and height, which match the 64 by 48 file written below.
  m.placement = {400, 200, 96, 40, 64, 48};
  struct Case {
    const char* ext;
    wxBitmapType type;
    bool exif;  // the camera facts as EXIF; else as XMP
  } cases[] = {{"jpg", wxBITMAP_TYPE_JPEG, true}, {"tif", wxBITMAP_TYPE_TIFF, true}, {"png", wxBITMAP_TYPE_PNG, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    const fs::path file = dir / (std::string("pano.") + c.ext);
    ASSERT_TRUE(patternImage(64, 48).SaveFile(wx(file), c.type));
    // Decoded from the file before the metadata goes in, since JPEG pixels already differ from the
    // pattern. Comparing with these shows whether the write touched the picture data.
    wxImage before;
    ASSERT_TRUE(before.LoadFile(wx(file)));
    std::string why;
    ASSERT_TRUE(WritePanoramaMetadata(file.string(), m, why)) << why;

    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.string());
    image->readMetadata();
    const Exiv2::XmpData& xmp = image->xmpData();
    // A missing key gives a text that no expected value equals, so the check reports it instead of
    // reading past the end.
    const auto x = [&xmp](const char* key) {
      const auto it = xmp.findKey(Exiv2::XmpKey(key));
      return it == xmp.end() ? std::string("(none)") : it->toString();
    };
    // Expected in all three formats. Dates change from the EXIF form to the XMP one, so 2024:05:02
    // 09:59:58 becomes 2024-05-02T09:59:58, and the heading keeps one decimal.
    const std::pair<const char*, std::string> sphere[] = {
        {"ProjectionType", "equirectangular"},
        {"UsePanoramaViewer", "True"},
        {"FullPanoWidthPixels", "400"},
        {"FullPanoHeightPixels", "200"},
        {"CroppedAreaImageWidthPixels", "64"},
        {"CroppedAreaImageHeightPixels", "48"},
        {"CroppedAreaLeftPixels", "96"},
        {"CroppedAreaTopPixels", "40"},
        {"SourcePhotosCount", "9"},
        {"FirstPhotoDate", "2024-05-02T09:59:58"},
        {"LastPhotoDate", "2024-05-02T10:01:00"},
        {"PoseHeadingDegrees", "70.0"},
        {"StitchingSoftware", StitchingSoftwareName()},
    };
    for (const auto& [property, value] : sphere)
      EXPECT_EQ(value, x((std::string("Xmp.GPano.") + property).c_str())) << property;
    const Exiv2::ExifData& exif = image->exifData();
    const auto e = [&exif](const char* key) {
      const auto it = exif.findKey(Exiv2::ExifKey(key));
      return it == exif.end() ? std::string("(none)") : it->toString();
    };
    if (c.exif) {
      EXPECT_EQ("Quillcam", e("Exif.Image.Make"));
      EXPECT_EQ("Q 7", e("Exif.Image.Model"));
      EXPECT_EQ("Wide 14mm", e("Exif.Photo.LensModel"));
      EXPECT_EQ("2024:05:02 09:59:58", e("Exif.Photo.DateTimeOriginal"));
      // The stitched pixels are already upright, so the orientation has to be 1 whatever the
      // photos had; a viewer would turn the panorama otherwise.
      EXPECT_EQ("1", e("Exif.Image.Orientation"));
      EXPECT_EQ(StitchingSoftwareName(), e("Exif.Image.Software"));
      EXPECT_EQ("46/1 30/1 1234/100", e("Exif.GPSInfo.GPSLatitude"));
      // There may be no thumbnail, which would show something other than the panorama.
      EXPECT_EQ("(none)", e("Exif.Thumbnail.JPEGInterchangeFormat"));
    } else {
      EXPECT_EQ("Quillcam", x("Xmp.tiff.Make"));
      EXPECT_EQ("Wide 14mm", x("Xmp.exifEX.LensModel"));
      EXPECT_EQ("2024-05-02T09:59:58", x("Xmp.exif.DateTimeOriginal"));
    }
    EXPECT_EQ(m.icc, fileProfile(file));

    wxImage after;
    ASSERT_TRUE(after.LoadFile(wx(file)));
    EXPECT_TRUE(samePixels(before, after));

    // What a conversion takes over from the file, and where it lies on its sphere.
    const PanoramaMetadata back = ReadPanoramaMetadata(file.string());
    EXPECT_EQ(m.make, back.make);
    EXPECT_EQ(m.lens, back.lens);
    EXPECT_EQ(m.firstDate, back.firstDate);
    EXPECT_EQ(m.lastDate, back.lastDate);
    EXPECT_EQ(9, back.photoCount);
    EXPECT_EQ(m.icc, back.icc);
    ASSERT_TRUE(back.heading);
    EXPECT_DOUBLE_EQ(70.0, *back.heading);
    // The place is written only as EXIF, so a PNG, which gets its camera facts as XMP, comes back
    // without it.
    EXPECT_EQ(c.exif, !back.gps.empty());
    // The size passed is that of the decoded picture; the tags are used only if they agree with
    // it.
    const std::optional<SpherePlacement> placed = ReadSpherePlacement(file.string(), 64, 48);
    ASSERT_TRUE(placed);
    EXPECT_EQ(96, placed->left);
    EXPECT_EQ(40, placed->top);
    EXPECT_EQ(400, placed->fullWidth);
  }
}

TEST_F(PanoramaMetadataTest, TagsThatDoNotFitThePicturePlaceNothing) {
  const fs::path file = dir / "pano.jpg";
  ASSERT_TRUE(patternImage(64, 48).SaveFile(wx(file), wxBITMAP_TYPE_JPEG));
  EXPECT_FALSE(ReadSpherePlacement(file.string(), 64, 48)) << "no tags";
  // Each row breaks one rule. The tags speak of 64 by 48 while the picture is 32 by 24; top 180
  // plus height 48 is 228, below a sphere 200 high; left 400 lies just outside the columns 0 to
  // 399; a picture 64 wide can't fit on a sphere 60 wide; and 400 by 100 is not twice as wide as
  // high.
  struct Case {
    const char* name;
    SpherePlacement p;
    int width, height;  // the picture's
  } cases[] = {
      {"the picture scaled since", {400, 200, 96, 40, 64, 48}, 32, 24},
      {"past the sphere's bottom", {400, 200, 96, 180, 64, 48}, 64, 48},
      {"left of it past the sphere", {400, 200, 400, 40, 64, 48}, 64, 48},
      {"wider than the sphere", {60, 30, 0, 0, 64, 24}, 64, 24},
      {"not a sphere's shape", {400, 100, 96, 40, 64, 48}, 64, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanoramaMetadata m;
    m.placement = c.p;
    std::string why;
    // Writing does not judge the placement, so bad values reach the file and it is the reader that
    // has to refuse them. The rows share one file, and each write replaces the tags of the row
    // before.
    ASSERT_TRUE(WritePanoramaMetadata(file.string(), m, why)) << why;
    EXPECT_FALSE(ReadSpherePlacement(file.string(), c.width, c.height));
  }
  const fs::path missing = dir / "none.jpg", broken = dir / "broken.jpg";
  std::ofstream(broken) << "not a picture";
  EXPECT_FALSE(ReadSpherePlacement(missing.string(), 64, 48));
  EXPECT_FALSE(ReadSpherePlacement(broken.string(), 64, 48));
  std::string why;
  // Even empty metadata can't be written into a file that is no picture. The reason has to name
  // the file, so that a user knows which one failed.
  EXPECT_FALSE(WritePanoramaMetadata(broken.string(), PanoramaMetadata(), why));
  EXPECT_NE(std::string::npos, why.find(broken.string()));
  EXPECT_EQ("not a picture", [&] {
    std::ifstream in(broken);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }()) << "a file that cannot take the metadata stays as it was";
}

TEST_F(PanoramaMetadataTest, AFullDiskLeavesThePanoramaAsItWas) {
  app_test::SmallDisk disk;
  SKIP_WITHOUT_SMALL_DISK(disk);
  const fs::path file = disk.root() / "pano.jpg";
  ASSERT_TRUE(patternImage(400, 200).SaveFile(wx(file), wxBITMAP_TYPE_JPEG));
  // The exact bytes are kept, and read before the disk is filled, to compare with after the failed
  // write.
  const std::string before = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  disk.FillLeaving(1024);
  PanoramaMetadata m;
  m.placement = {400, 200, 0, 0, 400, 200};
  // The profile adds 560 bytes to what has to be written, on top of the tags.
  m.icc = profileBytes(7);
  std::string why;
  EXPECT_FALSE(WritePanoramaMetadata(file.string(), m, why));
  EXPECT_NE(std::string::npos, why.find(file.string())) << why;
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(before, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  // Two entries are expected in the root after the failure; a temporary copy left behind would
  // make a third.
  EXPECT_EQ(2, std::distance(fs::directory_iterator(disk.root()), fs::directory_iterator())) << "no copy is left";
}

TEST_F(PanoramaMetadataTest, ACutSphereReadsBackAsTheWholeSphere) {
  // A sphere black but for a patch on the 8-pixel grid, saved whole and cut to the patch; and one
  // whose patch runs round the seam.
  constexpr int kW = 320, kH = 160;
  struct Case {
    const char* ext;
    wxRect patch;
  } cases[] = {{"tif", {96, 40, 72, 56}}, {"png", {96, 40, 72, 56}}, {"jpg", {96, 40, 72, 56}},
               {"tif", {280, 40, 72, 56}}, {"png", {280, 40, 72, 56}}, {"jpg", {280, 40, 72, 56}}};
  for (const auto& [ext, patch] : cases) {
    SCOPED_TRACE(std::string(ext) + (patch.x + patch.width > kW ? " round the seam" : ""));
    const wxImage content = patternImage(patch.width, patch.height, 3);
    // The whole starts cleared to black, which is what the reader has to put around the cut.
    wxImage whole(kW, kH, true), cutPicture = content;
    whole.Paste(content, patch.x, patch.y);
    // Draws the part that runs round the seam: a patch at 280 is pasted again at -40, so its last
    // 32 columns land on 0 to 31. For the patch at 96 this falls entirely outside, at -224, and
    // draws nothing.
    whole.Paste(content, patch.x - kW, patch.y);
    const fs::path wholeFile = dir / (std::string("whole.") + ext), cutFile = dir / (std::string("cut.") + ext);
    if (std::string(ext) == "jpg") {
      // As the blender writes them: every channel at full resolution, so that the cut's blocks
      // are the whole file's, decoded (and DCT-scaled) alike.
      writeJpegFile(wholeFile, whole, {false, true, 95});
      writeJpegFile(cutFile, cutPicture, {false, true, 95});
    } else {
      ASSERT_TRUE(whole.SaveFile(wx(wholeFile)));
      ASSERT_TRUE(cutPicture.SaveFile(wx(cutFile)));
    }
    PanoramaMetadata m;
    m.placement = {kW, kH, patch.x, patch.y, patch.width, patch.height};
    std::string why;
    // Only the cut file gets a placement. The whole one is read without tags and serves as the
    // reference.
    ASSERT_TRUE(WritePanoramaMetadata(cutFile.string(), m, why)) << why;

    wxImage read, wholeRead;
    ASSERT_TRUE(loadPanoramaFile(wx(cutFile), read));
    ASSERT_TRUE(loadPanoramaFile(wx(wholeFile), wholeRead));
    EXPECT_TRUE(samePixels(wholeRead, read));
    // Read smaller, row by row, as the tour and the import read it: the same as the whole file.
    for (int minWidth : {kW, 100, 40}) {
      wxSize fullCut, fullWhole;
      const wxImage a = ReadReducedPicture(wx(cutFile), [=](int, int) { return minWidth; }, nullptr, &fullCut);
      const wxImage b = ReadReducedPicture(wx(wholeFile), [=](int, int) { return minWidth; }, nullptr, &fullWhole);
      // The full size reported for the cut has to be that of its sphere, 320 by 160, and not its
      // own 72 by 56, or callers would scale it wrongly.
      EXPECT_EQ(fullWhole, fullCut) << minWidth;
      EXPECT_TRUE(samePixels(b, a)) << minWidth;
    }
  }
}

}  // namespace
