/*
 * Takes one photo object from its empty state through loading, turning, a change of its file on
 * disk and its destruction, comparing pixels exactly. Many cases start from loaded(), which names
 * the file first and then reads it, so that size, EXIF and the shared picture cache are filled in
 * one go. Turns are checked at two levels: rotate with false steps only the orientation code,
 * while rotate with true also moves pixels, size, field of view and circle. The later groups alter
 * the file behind a loaded photo: a re-read must either take the new content and put the user's
 * turns on top of it, or fail and leave the photo as it was.
 */
#include "photos/ExifOrientation.h"
#include "photos/OriginalImage.h"
#include "image_test_support.h"
#include "tests/vigra_ext/cut_tiff_fixture.h"

#include <exiv2/exiv2.hpp>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>

using namespace image_test;

namespace {

class OriginalImageTest : public ImageTest {
 protected:
  // A loaded photo of the given pattern, as the loading worker makes it.
  std::unique_ptr<OriginalImage> loaded(const wxString& name) {
    auto image = std::make_unique<OriginalImage>();
    image->setFileName(name);
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function returning
    // void. After a failed load the caller still gets an object, so its own checks run and report.
    EXPECT_TRUE(image->loadFromFile());
    return image;
  }

  // Reads the existing metadata before setting the tag, so that writing it back keeps the other
  // tags of the file. The cast makes Exiv2 store an unsigned short, the type EXIF gives this tag.
  // The file itself is rewritten, so a photo loaded earlier sees it as changed.
  void writeOrientation(const wxString& name, int code) {
    Exiv2::Image::AutoPtr file = Exiv2::ImageFactory::open(std::string(name.fn_str()));
    file->readMetadata();
    file->exifData()["Exif.Image.Orientation"] = static_cast<uint16_t>(code);
    file->writeMetadata();
  }
};

TEST_F(OriginalImageTest, NewImageIsEmpty) {
  OriginalImage image;
  EXPECT_TRUE(image.GetFileName().empty());
  EXPECT_EQ(0, image.getWidth());
  EXPECT_EQ(0, image.getHeight());
  EXPECT_EQ(0.0, image.getHFOV());
  // An unturned photo has code 1, the EXIF code for upright, and not 0.
  EXPECT_EQ(1, image.getOrientation());
  EXPECT_EQ(0, image.getRotationAngle());
  EXPECT_TRUE(image.getExifData().empty());
  const CropBlock crop = image.getCropInfo();
  const CropBlock zero{};
  // Compares the raw bytes, so the reserved fields have to be zero too, not just those with a
  // getter.
  EXPECT_EQ(0, std::memcmp(&crop, &zero, sizeof crop));
}

TEST_F(OriginalImageTest, CropRecordTravelsWholeAndHoldsTheCircle) {
  OriginalImage image;
  CropBlock crop;
  crop.imageWidth = 4000;
  crop.imageHeight = 3000;
  crop.cropWidth = 2900;
  crop.cropHeight = 2800;
  // The two reserved fields get different non-zero values, so that a setter or getter copying only
  // the fields it knows, or swapping these two, fails the byte comparison below.
  crop.reserved0 = 11;
  crop.reserved1 = 12;
  // A negative fraction tells truncation from rounding down: -3.7 becomes -3, where floor would
  // give -4. The 1499.9 below tells it from rounding to nearest, which would give 1500.
  crop.circleCenterX = -3.7;
  crop.circleCenterY = 1499.9;
  crop.circleRadius = 1400.25;
  image.setCropInfo(crop);
  const CropBlock back = image.getCropInfo();
  EXPECT_EQ(0, std::memcmp(&crop, &back, sizeof crop));
  EXPECT_EQ(wxPoint(-3, 1499), image.getCircleCenter());  // truncated toward zero
  EXPECT_EQ(1400.25, image.getCircleRadius());

  // These setters write into the same record that getCropInfo returns. They replace only the
  // circle: the crop width of 2900 set above must survive.
  image.setCircleCenter(2000, 1500);
  image.setCircleRadius(7.5);
  EXPECT_EQ(2000.0, image.getCropInfo().circleCenterX);
  EXPECT_EQ(1500.0, image.getCropInfo().circleCenterY);
  EXPECT_EQ(7.5, image.getCropInfo().circleRadius);
  EXPECT_EQ(2900, image.getCropInfo().cropWidth);
}

// The codes form two separate rings of four. Clockwise steps go 1, 8, 3, 6 and back to 1 for the
// plain codes, and 2, 7, 4, 5 and back to 2 for the mirrored ones, so a turn never makes a
// mirrored photo plain. A step of 270 walks the same ring the other way.
TEST_F(OriginalImageTest, OrientationCodesStepByQuarterTurns) {
  struct Row {
    int code, afterClockwise, afterCounterClockwise;
  } rows[] = {{1, 8, 6}, {2, 7, 5}, {3, 6, 8}, {4, 5, 7}, {5, 2, 4}, {6, 1, 3}, {7, 4, 2}, {8, 3, 1}};
  for (const Row& r : rows) {
    OriginalImage image;
    image.setOrientation(r.code);
    image.rotate(90, false);
    EXPECT_EQ(r.afterClockwise, image.getOrientation()) << r.code;
    // The code is set afresh before each kind of turn, so that a row's checks don't build on the
    // result of the one before.
    image.setOrientation(r.code);
    image.rotate(270, false);
    EXPECT_EQ(r.afterCounterClockwise, image.getOrientation()) << r.code;
    image.setOrientation(r.code);
    for (int i = 0; i < 4; ++i) image.rotate(90, false);
    EXPECT_EQ(r.code, image.getOrientation()) << r.code;
  }
  OriginalImage odd;
  // 9 lies outside the codes 1 to 8, so a quarter turn has no successor for it and leaves it
  // alone.
  odd.setOrientation(9);
  odd.rotate(90, false);
  EXPECT_EQ(9, odd.getOrientation());
  // A small argument is taken as an orientation code and not as an angle: 4 replaces the odd 9
  // outright, where 90 could not step from it.
  odd.rotate(4, false);
  EXPECT_EQ(4, odd.getOrientation());
}

// The angle is derived from the code: 8 gives 270, 3 gives 180 and 6 gives 90. One clockwise step
// from upright therefore reads as 270, not 90, which matters to whoever uses the angle to turn
// something else.
TEST_F(OriginalImageTest, RotationAngleFollowsTheCode) {
  OriginalImage image;
  image.rotate(90, false);
  EXPECT_EQ(8, image.getOrientation());
  EXPECT_EQ(270, image.getRotationAngle());
  image.rotate(3, false);
  EXPECT_EQ(180, image.getRotationAngle());
  // The four mirrored codes all report 180, although they stand for different turns, so the code
  // can't be recovered from the angle.
  for (int mirrored : {2, 4, 5, 7}) {
    image.setOrientation(mirrored);
    EXPECT_EQ(180, image.getRotationAngle()) << mirrored;
  }
  image.setOrientation(1);
  image.rotate(270, false);
  EXPECT_EQ(6, image.getOrientation());
  EXPECT_EQ(90, image.getRotationAngle());
}

// The picture is wider than high and the circle lies off centre, so that swapped sides, a wrong
// direction or a forgotten coordinate each give different numbers.
TEST_F(OriginalImageTest, QuarterTurnsMovePixelsSizeFieldOfViewAndCircle) {
  const wxImage upright = patternImage(30, 20);
  auto image = loaded(savePng("fish.png", upright));
  image->setHFOV(60.0);
  image->setImageType(2);
  image->setCircleCenter(25, 4);
  // Keeps a share of the unturned picture, to show below that the turn makes new pixels and does
  // not change the shared ones in place.
  std::shared_ptr<wxImage> before = image->getImage();

  image->rotate(90, true);
  EXPECT_EQ(20, image->getWidth());
  EXPECT_EQ(30, image->getHeight());
  EXPECT_EQ(8, image->getOrientation());
  // Degrees per pixel stay the same across the turn, so the field of view scales with the width:
  // 60 * 20 / 30 = 40.
  EXPECT_DOUBLE_EQ(40.0, image->getHFOV());
  // (x, y) goes to (new width - y, x), up to the single-precision turn.
  EXPECT_NEAR(20.0 - 4.0, image->getCropInfo().circleCenterX, 1e-3);
  EXPECT_NEAR(25.0, image->getCropInfo().circleCenterY, 1e-3);
  ASSERT_TRUE(image->getImage());
  EXPECT_TRUE(samePixels(upright.Rotate90(true), *image->getImage()));
  // Whoever held the picture before the turn still holds intact pixels.
  EXPECT_TRUE(samePixels(upright, *before));

  // Three more clockwise turns close the ring: the code goes from 8 through 3 and 6 to 1. Width,
  // field of view and circle must come back too, so errors may not pile up over the turns.
  for (int i = 0; i < 3; ++i) image->rotate(90, true);
  EXPECT_TRUE(samePixels(upright, *image->getImage()));
  EXPECT_EQ(1, image->getOrientation());
  EXPECT_EQ(30, image->getWidth());
  EXPECT_DOUBLE_EQ(60.0, image->getHFOV());
  EXPECT_NEAR(25.0, image->getCropInfo().circleCenterX, 1e-3);
  EXPECT_NEAR(4.0, image->getCropInfo().circleCenterY, 1e-3);

  // Counter-clockwise, (x, y) goes to (y, old width - x): (25, 4) on a picture 30 wide lands on
  // (4, 5).
  image->rotate(270, true);
  EXPECT_EQ(6, image->getOrientation());
  EXPECT_TRUE(samePixels(upright.Rotate90(false), *image->getImage()));
  EXPECT_NEAR(4.0, image->getCropInfo().circleCenterX, 1e-3);
  EXPECT_NEAR(30.0 - 25.0, image->getCropInfo().circleCenterY, 1e-3);
}

TEST_F(OriginalImageTest, TurningWithoutPixelsChangesOnlyTheCode) {
  auto image = loaded(savePng("p.png", patternImage(8, 4)));
  image->setHFOV(50.0);
  // With false the picture stays as it is even though it is available; only the code becomes 3.
  image->rotate(3, false);
  EXPECT_EQ(8, image->getWidth());
  EXPECT_TRUE(samePixels(patternImage(8, 4), *image->getImage()));

  // Nobody outside holds the picture here, so with its file gone getImage has nothing to give and
  // returns null.
  fs::remove(std::string(image->GetFileName().fn_str()));
  EXPECT_EQ(nullptr, image->getImage());
  // Pixels are asked to turn but there are none. The code still steps from 3 to 6, while width and
  // field of view stay at 8 and 50, so the size is not swapped for a picture that was not turned.
  image->rotate(90, true);
  EXPECT_EQ(6, image->getOrientation());
  EXPECT_EQ(8, image->getWidth());
  EXPECT_EQ(50.0, image->getHFOV());
}

TEST_F(OriginalImageTest, LoadFromFileRefusesMissingAndUnreadableFiles) {
  // Four ways to fail: no file, a directory, text under a JPEG name, and a real JPEG of which only
  // the first 900 bytes are kept. The last one begins like a good file, so looking at its start is
  // not enough to refuse it.
  for (const wxString& name : {wx(dir / "missing.png"), wx(dir), writeBytes("not.jpg", "text"),
                               writeBytes("cut.jpg", readBytes(saveJpeg("whole.jpg", patternImage(40, 30))).substr(0, 900))}) {
    OriginalImage image;
    image.setFileName(name);
    EXPECT_FALSE(image.loadFromFile()) << name;
    EXPECT_EQ(0, image.getWidth());
    // Asked with false, the cache hands out only what it already holds and does not read the file.
    // Null here means that the failed load left no entry behind.
    EXPECT_EQ(nullptr, ImageCache::getInstance()->addImageFile(name, false)) << name;
  }
  // A refused load may not leave raw files behind either.
  EXPECT_TRUE(rawFiles().empty());
}

// A TIFF whose directory comes first opens even when cut short; its lost half loaded black.
TEST_F(OriginalImageTest, ATiffCutShortIsRefused) {
  struct Case {
    const char* name;
    double kept;
    bool loads;
  } cases[] = {{"cut after a third", 1.0 / 3.0, false}, {"whole", 1.0, true}};
  // The whole file comes from the same writer as the cut one, so a refusal is due to the lost data
  // and not to the unusual order of the directory.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = dir / (std::string(c.name) + ".tif");
    tiff_fixture::writeDirectoryFirstTiff(path, 60, 40, c.kept);
    OriginalImage image;
    image.setFileName(wx(path));
    EXPECT_EQ(c.loads, image.loadFromFile());
    EXPECT_EQ(c.loads ? 60 : 0, image.getWidth());
  }
}

TEST_F(OriginalImageTest, LoadingCachesThePhotoAndDestroyingRemovesIt) {
  const wxImage picture = patternImage(13, 6);
  const wxString name = savePng("own.png", picture);
  {
    // The photo lives only inside this block; its destructor has to run before the second look
    // into the cache.
    auto image = loaded(name);
    EXPECT_EQ(13, image->getWidth());
    EXPECT_EQ(6, image->getHeight());
    EXPECT_NE(nullptr, ImageCache::getInstance()->addImageFile(name, false));
    EXPECT_TRUE(samePixels(picture, *image->getImage()));
  }
  // The file is still on disk, so null shows that the entry went with its photo and that the
  // lookup did not load it anew.
  EXPECT_EQ(nullptr, ImageCache::getInstance()->addImageFile(name, false));
  EXPECT_TRUE(rawFiles().empty());
}

TEST_F(OriginalImageTest, ExifIsReadFromJpegNamesOnly) {
  const wxImage picture = patternImage(16, 16);
  // The extension is in capitals on purpose: the test of the name has to ignore case.
  const wxString jpeg = saveJpeg("CAMERA.JPG", picture);
  writeOrientation(jpeg, 6);
  // Copied after the orientation was written, so these bytes do carry EXIF and an empty result can
  // only come from the name.
  const wxString copyAsTif = writeBytes("same-bytes.tif", readBytes(jpeg));
  const wxString png = savePng("plain.png", picture);

  EXPECT_EQ(6, exifOrientation(loaded(jpeg)->getExifData()));
  // A name that does not say JPEG gets no EXIF even when the bytes carry it.
  auto tif = std::make_unique<OriginalImage>();
  tif->setFileName(copyAsTif);
  // Hands the pixels over directly, so the outcome does not depend on an image reader accepting
  // JPEG bytes under a TIFF name.
  ASSERT_TRUE(tif->registerImage(picture));
  EXPECT_TRUE(tif->getExifData().empty());
  EXPECT_TRUE(loaded(png)->getExifData().empty());

  // Bytes that Exiv2 cannot read end with empty EXIF, never with an exception.
  auto broken = std::make_unique<OriginalImage>();
  // The length is passed because the bytes hold a zero: built from the pointer alone, the string
  // would end after the fourth byte.
  broken->setFileName(writeBytes("broken.jpeg", std::string("\xff\xd8\xff\xe1\x00\x10garbage", 14)));
  // Filled with good EXIF first, so that the empty result below proves that registerImage drops
  // old data when the file can't be read.
  broken->setExifData(loaded(jpeg)->getExifData());
  EXPECT_TRUE(broken->registerImage(picture));
  EXPECT_TRUE(broken->getExifData().empty());
}

TEST_F(OriginalImageTest, EveryExifOrientationCodeIsRead) {
  for (int code = 1; code <= 8; ++code) {
    const wxString name = saveJpeg("o" + std::to_string(code) + ".jpg", patternImage(8, 6));
    writeOrientation(name, code);
    auto image = loaded(name);
    EXPECT_EQ(code, exifOrientation(image->getExifData())) << code;
  }
  Exiv2::ExifData none;
  // A missing tag and a code outside 1 to 8 both count as upright, so callers need no check of
  // their own.
  EXPECT_EQ(1, exifOrientation(none));
  Exiv2::ExifData bad;
  bad["Exif.Image.Orientation"] = static_cast<uint16_t>(9);
  EXPECT_EQ(1, exifOrientation(bad));
}

}  // namespace

namespace {

// A photo changed on disk after loading: it is noticed, and a re-read takes what the file holds
// now or says why it cannot, leaving the photo as it was.
TEST_F(OriginalImageTest, AChangedFileIsNoticedAndReadAgainOrNamed) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    bool rereads;
    int width, height;
    const char* why;
  };
  // Has the size of the photo first loaded but another pattern seed, so that only the pixels can
  // tell whether the file was read again.
  const wxImage other = patternImage(20, 10, 3);
  const Case cases[] = {
      {"another picture of the same size",
       [&](const fs::path& p) { other.SaveFile(wx(p), wxBITMAP_TYPE_PNG); }, true, 20, 10, ""},
      {"another size",
       [&](const fs::path& p) { patternImage(12, 9, 5).SaveFile(wx(p), wxBITMAP_TYPE_PNG); }, true,
       12, 9, ""},
      {"deleted", [](const fs::path& p) { fs::remove(p); }, false, 20, 10, "does not exist"},
      {"a text file", [](const fs::path& p) { std::ofstream(p) << "not a picture any more\n"; },
       false, 20, 10, "cannot be read as a picture"},
      {"cut short",
       [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }, false, 20, 10,
       "cannot be read as a picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const wxImage before = patternImage(20, 10, 1);
    const wxString name = savePng(std::string(c.name) + ".png", before);
    auto image = loaded(name);
    // Three points and a key stand for work done on the old pixels: a successful re-read has to
    // drop both, a failed one has to keep the points.
    image->SetKeypoints(OriginalImage::KeyPointList(3), 42);
    EXPECT_FALSE(image->fileChangedSinceLoad());

    const fs::path file = std::string(name.fn_str());
    // A save within the same clock tick still changes the time the stamp keeps.
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::seconds(5));
    c.change(file);
    EXPECT_TRUE(image->fileChangedSinceLoad());

    std::string why;
    EXPECT_EQ(c.rereads, image->rereadFile(why));
    EXPECT_EQ(c.width, image->getWidth());
    EXPECT_EQ(c.height, image->getHeight());
    if (c.rereads) {
      // A successful re-read also renews the stamp; otherwise the photo would be reported as
      // changed for ever.
      EXPECT_FALSE(image->fileChangedSinceLoad());
      EXPECT_TRUE(image->GetKeypoints().empty()) << "points of the old pixels are gone";
      EXPECT_EQ(0u, image->GetDetectionKey());
      wxImage now;
      ASSERT_TRUE(now.LoadFile(name));
      EXPECT_TRUE(samePixels(now, *image->getImage()));
    } else {
      EXPECT_NE(std::string::npos, why.find(c.why)) << why;
      EXPECT_NE(std::string::npos, why.find(name.utf8_string())) << why;
      // A failed re-read keeps the old stamp, so the photo still counts as changed and a later
      // attempt stays possible.
      EXPECT_TRUE(image->fileChangedSinceLoad());
      EXPECT_EQ(3u, image->GetKeypoints().size());
    }
  }
}

TEST_F(OriginalImageTest, AReadAgainPhotoKeepsTheTurnsTheUserGaveIt) {
  const wxString name = savePng("turned.png", patternImage(8, 6, 1));
  auto image = loaded(name);
  image->rotate(90, true);
  // 8 by 6 turned once is 6 by 8. The unequal sides make a lost turn visible in the size after the
  // re-read.
  ASSERT_EQ(6, image->getWidth());
  // Saved unturned, 8 by 6, as another program would leave it. The re-read has to apply the user's
  // turn to these new pixels.
  const wxImage replaced = patternImage(8, 6, 9);
  const fs::path file = std::string(name.fn_str());
  fs::last_write_time(file, fs::last_write_time(file) - std::chrono::seconds(5));
  ASSERT_TRUE(replaced.SaveFile(name, wxBITMAP_TYPE_PNG));
  std::string why;
  ASSERT_TRUE(image->rereadFile(why)) << why;
  EXPECT_EQ(6, image->getWidth());
  EXPECT_EQ(8, image->getHeight());
  EXPECT_TRUE(samePixels(replaced.Rotate90(true), *image->getImage()));
}

// An image never read from its file has nothing to compare with.
TEST_F(OriginalImageTest, AnImageNotReadFromItsFileIsNeverStale) {
  const wxString name = savePng("given.png", patternImage(4, 4));
  OriginalImage image;
  image.setFileName(name);
  // The pixels come from the caller although the named file exists, so no stamp of that file is
  // taken.
  ASSERT_TRUE(image.registerImage(patternImage(4, 4, 2)));
  EXPECT_FALSE(image.fileChangedSinceLoad());
}

}  // namespace

namespace {

// A stored picture: mid grey with a red block in the stored top-left corner.
wxImage markedPicture(int width, int height) {
  // The buffer is not cleared when made, so the grey has to cover all of it before the red goes on
  // top.
  wxImage picture(width, height, false);
  picture.SetRGB(wxRect(0, 0, width, height), 128, 128, 128);
  picture.SetRGB(wxRect(0, 0, width / 4, height / 4), 255, 0, 0);
  return picture;
}

// The corner the red block lies in: 0 top left, 1 top right, 2 bottom right, 3 bottom left;
// -1 when no corner is clearly red.
int redCorner(const wxImage& picture) {
  const int w = picture.GetWidth(), h = picture.GetHeight();
  // Probes lie one pixel inside the corners and run clockwise like the numbering, so one clockwise
  // turn adds 1 to the result, modulo 4. On a 40 by 24 picture the red block is 10 by 6, which
  // keeps the probe away from edges blurred by JPEG.
  const wxPoint probes[] = {{1, 1}, {w - 2, 1}, {w - 2, h - 2}, {1, h - 2}};
  int found = -1;
  for (int i = 0; i < 4; ++i) {
    // The limits leave room for JPEG losses and still rule out the grey, whose red is 128.
    const bool red = picture.GetRed(probes[i].x, probes[i].y) > 200 &&
                     picture.GetGreen(probes[i].x, probes[i].y) < 60;
    // A second red corner makes the answer ambiguous, so it counts as none.
    if (red && found >= 0) return -1;
    if (red) found = i;
  }
  return found;
}

// A photo stored on its side loads upright by its EXIF orientation, exactly as if the user had
// turned it with the rotate buttons; the buttons go on from there.
TEST_F(OriginalImageTest, PhotosLoadUprightByTheirExifOrientation) {
  struct Case {
    const char* name;
    int code;  // 0: no EXIF orientation at all
    int width, height;
    int corner;
    int turnsAsUser;  // clockwise rotate-button presses that give the same photo
    // The angle after those presses, not the one named by the file's code: one press leads to code
    // 8 and so to 270, three lead to code 6 and so to 90. A file with code 6 thus ends up with 8
    // in the loaded photo. Mirrored files are shown as stored, with no turns.
    int rotationAngle;
  } cases[] = {
      {"no EXIF", 0, 40, 24, 0, 0, 0},
      {"upright", 1, 40, 24, 0, 0, 0},
      {"upside down", 3, 40, 24, 2, 2, 180},
      {"needs a clockwise turn", 6, 24, 40, 1, 1, 270},
      {"needs a counter-clockwise turn", 8, 24, 40, 3, 3, 90},
      {"mirrored", 2, 40, 24, 0, 0, 0},
      {"mirrored and turned", 5, 40, 24, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const wxString name = saveJpeg(std::string("o") + std::to_string(c.code) + ".jpg", markedPicture(40, 24));
    if (c.code) writeOrientation(name, c.code);
    // JPEG loses detail, so the comparison starts from the pixels the file decodes to and not from
    // the picture that was saved. wxImage gives them as stored, without applying the orientation.
    wxImage stored;
    ASSERT_TRUE(stored.LoadFile(name));

    auto image = loaded(name);
    EXPECT_EQ(c.width, image->getWidth());
    EXPECT_EQ(c.height, image->getHeight());
    std::shared_ptr<wxImage> held = image->getImage();
    ASSERT_TRUE(held);
    EXPECT_EQ(c.width, held->GetWidth());
    EXPECT_EQ(c.corner, redCorner(*held));
    EXPECT_EQ(c.rotationAngle, image->getRotationAngle());
    EXPECT_EQ(c.turnsAsUser, image->heldQuarterTurns());

    // The same photo stored as it is, turned by the user.
    auto turnedByUser = loaded(savePng(std::string("user") + std::to_string(c.code) + ".png", stored));
    for (int i = 0; i < c.turnsAsUser; ++i) turnedByUser->rotate(90, true);
    EXPECT_EQ(turnedByUser->getOrientation(), image->getOrientation());
    EXPECT_EQ(turnedByUser->getRotationAngle(), image->getRotationAngle());
    EXPECT_TRUE(samePixels(*turnedByUser->getImage(), *held));

    // The rotate buttons keep working: a counter-clockwise press undoes a clockwise one.
    image->setHFOV(50.0);
    image->rotate(90, true);
    EXPECT_EQ(c.height, image->getWidth());
    // A clockwise turn moves the red to the next corner: 3, bottom left, goes to 0, top left.
    EXPECT_EQ((c.corner + 1) % 4, redCorner(*image->getImage()));
    image->rotate(270, true);
    EXPECT_EQ(c.rotationAngle, image->getRotationAngle());
    EXPECT_DOUBLE_EQ(50.0, image->getHFOV());
    EXPECT_TRUE(samePixels(*held, *image->getImage()));
  }
}

// A file saved over with another orientation is read upright by the new one, under the turns
// the user gave the photo.
TEST_F(OriginalImageTest, AReadAgainPhotoTakesTheFilesNewOrientation) {
  const wxString name = saveJpeg("phone.jpg", markedPicture(40, 24));
  writeOrientation(name, 6);
  auto image = loaded(name);
  image->rotate(90, true);  // the user turns it once more
  // Two turns are in effect now: one from EXIF code 6, which puts the red at corner 1, and the
  // user's, which takes it on to 2.
  ASSERT_EQ(2, redCorner(*image->getImage()));

  const fs::path file = std::string(name.fn_str());
  fs::last_write_time(file, fs::last_write_time(file) - std::chrono::seconds(5));
  writeOrientation(name, 1);  // another program turned it back to as stored
  std::string why;
  ASSERT_TRUE(image->rereadFile(why)) << why;
  // The EXIF turn is gone and the user's one remains: the stored 40 by 24 becomes 24 by 40 with
  // the red at corner 1. Were the old total of two turns kept, the size would be 40 by 24 again.
  EXPECT_EQ(24, image->getWidth());
  EXPECT_EQ(40, image->getHeight());
  EXPECT_EQ(1, redCorner(*image->getImage()));
  EXPECT_EQ(1, image->heldQuarterTurns());
  EXPECT_EQ(270, image->getRotationAngle());
}

}  // namespace
