#include "stitch/lens/LensTypeDetector.h"

#include "platform/run_temp_dir.h"
#include "stitch/lens/ImageTypeCode.h"

#include <string>
#include <gtest/gtest.h>
#include <wx/log.h>

#include <cmath>
#include <fstream>
#include <vector>

namespace {

struct Photo {
  int w, h;
  std::vector<unsigned char> rgb;
};

Photo brightPhoto(int w, int h) { return Photo{w, h, std::vector<unsigned char>(std::size_t(w) * h * 3, 180)}; }

Photo discPhoto(int w, int h, double r) {
  Photo p{w, h, std::vector<unsigned char>(std::size_t(w) * h * 3, 0)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (std::hypot(x - w / 2.0, y - h / 2.0) <= r)
        for (int c = 0; c < 3; ++c) p.rgb[3 * (std::size_t(y) * w + x) + c] = 220;
  return p;
}

Exiv2::ExifData cameraExif(const char* make, const char* model, int focalTenths) {
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = make;
  exif["Exif.Image.Model"] = model;
  exif["Exif.Photo.FocalLength"] = Exiv2::Rational(focalTenths, 10);
  return exif;
}

struct Result {
  double hfov = 0, vfov = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  CropBlock crop{};
  int type = 0;
  std::string hfovNotice;
};

class LensTypeDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = platform::runTempDir() / "lens_fixture.xml";
    std::ofstream(db) << "<lensdatabase><cameras>"
                         "<camera cropfactor=\"1.0\"><exif make=\"FullCam\" model=\"F1\"/></camera>"
                         "<camera cropfactor=\"1.6\"><exif make=\"ApsCam\" model=\"A1\"/></camera>"
                         "</cameras></lensdatabase>";
  }
  void TearDown() override { LensTypeDetector::SetImageTypeQuestion(nullptr); }

  Result detect(const Photo& p, const Exiv2::ExifData& exif, int type, bool known, wxWindow* parent = nullptr,
                double hfov = 0, double vfov = 0) {
    LensTypeDetector detector(parent, wxString::FromUTF8(db.string()));
    Result r;
    r.type = type;
    r.hfov = hfov;
    r.vfov = vfov;
    detector.DetectImageType(p.rgb.data(), exif, p.w, p.h, r.hfov, r.vfov, r.left, r.top, r.right, r.bottom,
                             r.crop, r.type, known);
    r.hfovNotice = detector.hfovNotice();
    return r;
  }

  std::filesystem::path db;
  wxLogNull quiet;
};

TEST_F(LensTypeDetectorTest, ExifAndDatabaseGiveTypeAndAngles) {
  const Photo photo = brightPhoto(600, 400);
  const Result normal = detect(photo, cameraExif("FullCam", "F1", 500), -1, false);
  EXPECT_EQ(ImageType::Normal, normal.type);
  EXPECT_NEAR(39.60, normal.hfov, 0.01);
  EXPECT_NEAR(26.99, normal.vfov, 0.01);
  EXPECT_EQ(600, normal.right);
  EXPECT_EQ(400, normal.bottom);

  // 8 mm on a 1.6 sensor: a fisheye whose bright borders make it full-frame.
  const Result fullFrame = detect(photo, cameraExif("ApsCam", "A1", 80), -1, false);
  EXPECT_EQ(ImageType::FullFrameFisheye, fullFrame.type);
  EXPECT_NEAR(178.71, fullFrame.hfov, 0.01);
}

TEST_F(LensTypeDetectorTest, KnownTypeWithoutUsableExif) {
  // Not in the database: defaults by type.
  const Result portrait = detect(brightPhoto(200, 300), cameraExif("Unknown", "X", 500), ImageType::FullFrameFisheye, true);
  EXPECT_EQ(ImageType::FullFrameFisheye, portrait.type);
  EXPECT_NEAR(88, portrait.hfov, 1e-9);
  EXPECT_NEAR(132, portrait.vfov, 1e-9);

  const Photo fisheye = discPhoto(600, 400, 180);
  const Result circular = detect(fisheye, Exiv2::ExifData(), ImageType::CircularFisheye, true);
  EXPECT_EQ(180, circular.hfov);
  EXPECT_EQ(180, circular.vfov);
  EXPECT_NEAR(300, circular.crop.circleCenterX, 2);
  EXPECT_NEAR(200, circular.crop.circleCenterY, 2);
  EXPECT_NEAR(180, circular.crop.circleRadius, 2);

  // A circular type given with EXIF that says otherwise still gets 180 by 180.
  const Result given = detect(fisheye, cameraExif("FullCam", "F1", 500), ImageType::CircularFisheye, true);
  EXPECT_EQ(180, given.hfov);
  EXPECT_EQ(180, given.vfov);
}

TEST_F(LensTypeDetectorTest, UnknownTypeAsksTheUser) {
  const Photo photo = brightPhoto(400, 300);
  // No window: nothing is asked and the type stays; the angle belongs to the shorter side.
  const Result silent = detect(photo, Exiv2::ExifData(), ImageType::Normal, false, nullptr, 50, 0);
  EXPECT_EQ(ImageType::Normal, silent.type);
  EXPECT_NEAR(50, silent.vfov, 1e-9);
  EXPECT_NEAR(66.6667, silent.hfov, 1e-3);

  // The question only passes the parent on; it is never used as a window here.
  wxWindow* parent = reinterpret_cast<wxWindow*>(0x1);
  LensTypeDetector::SetImageTypeQuestion([](wxWindow*, const wxString&, int& type, double& h, double& v) {
    type = ImageType::DrumFisheye;
    h = 110;
    v = 180;
    return true;
  });
  const Result drum = detect(photo, Exiv2::ExifData(), ImageType::Normal, false, parent);
  EXPECT_EQ(ImageType::DrumFisheye, drum.type);
  EXPECT_EQ(180, drum.hfov);  // landscape drum: 180 across

  LensTypeDetector::SetImageTypeQuestion([](wxWindow*, const wxString&, int&, double&, double&) { return false; });
  const Result closed = detect(photo, Exiv2::ExifData(), ImageType::DrumFisheye, false, parent);
  EXPECT_EQ(ImageType::Normal, closed.type);
  EXPECT_NEAR(50, closed.vfov, 1e-9);
}

// The dialog's angle belongs to the shorter side: 50 degrees of a normal lens on the height of a
// long strip is 267 across, which no normal lens has. It is refused with the angle and the limit
// named, and the lens type's usual angle taken; an angle that fits gives no notice.
TEST_F(LensTypeDetectorTest, AnAnsweredAngleTheLensCannotHaveIsReplacedAndNamed) {
  wxWindow* parent = reinterpret_cast<wxWindow*>(0x1);
  LensTypeDetector::SetImageTypeQuestion([](wxWindow*, const wxString&, int& type, double& h, double&) {
    type = ImageType::Normal;
    h = 50;
    return true;
  });
  const Result strip = detect(brightPhoto(1600, 300), Exiv2::ExifData(), ImageType::Normal, false, parent);
  EXPECT_EQ(ImageType::Normal, strip.type);
  EXPECT_EQ(50, strip.hfov);
  EXPECT_NE(std::string::npos, strip.hfovNotice.find("field of view of 266.667 degrees")) << strip.hfovNotice;
  EXPECT_NE(std::string::npos, strip.hfovNotice.find("less than 180 degrees")) << strip.hfovNotice;
  EXPECT_EQ("", detect(brightPhoto(400, 300), Exiv2::ExifData(), ImageType::Normal, false, parent).hfovNotice);
}

TEST_F(LensTypeDetectorTest, MalformedExifFallsBack) {
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "FullCam";
  exif["Exif.Image.Model"] = "F1";
  exif["Exif.Photo.FocalLength"] = "not a number";
  const Result r = detect(brightPhoto(400, 300), exif, ImageType::Normal, true);
  EXPECT_EQ(ImageType::Normal, r.type);
  EXPECT_NEAR(50, r.vfov, 1e-9);  // the default path
}

}  // namespace
