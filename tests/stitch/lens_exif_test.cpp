// What the lens detection reads from real photo files, and what its question tells the user
// when it cannot use it: photos written as JPEG, their EXIF data set with Exiv2, loaded as the
// program loads photos.
#include "pipeline_test_support.h"

#include "stitch/lens/ExifLensInfo.h"
#include "stitch/lens/ImageTypeCode.h"
#include "stitch/lens/LensTypeDetector.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace {

// What a fixture photo's EXIF data hold; nothing at all without `exif`.
struct Exif {
  bool exif = true;
  const char* make = nullptr;  // null: not written
  const char* model = nullptr;
  std::optional<Exiv2::URational> focal;
  const char* focalText = nullptr;  // the focal length written as ASCII text
  bool focalPlane = false;          // the focal-plane resolution a compact camera writes
};

Exif camera(const char* make, const char* model, std::optional<Exiv2::URational> focal) {
  Exif e;
  e.make = make;
  e.model = model;
  e.focal = focal;
  return e;
}

Exif withoutExif() {
  Exif e;
  e.exif = false;
  return e;
}

Exif focalText(const char* text) {
  Exif e = camera("FullCam", "F1", std::nullopt);
  e.focalText = text;
  return e;
}

Exif compactCamera() {
  Exif e = camera("Compacta", "Compacta Z5 ", Exiv2::URational(54, 10));
  e.focalPlane = true;
  return e;
}

void write(const Exif& e, Exiv2::ExifData& exif) {
  if (e.make) exif["Exif.Image.Make"] = e.make;
  if (e.model) exif["Exif.Image.Model"] = e.model;
  if (e.focal) exif["Exif.Photo.FocalLength"] = *e.focal;
  if (e.focalText) {
    Exiv2::AsciiValue value(e.focalText);
    exif.add(Exiv2::ExifKey("Exif.Photo.FocalLength"), &value);
  }
  if (e.focalPlane) {
    exif["Exif.Photo.FocalPlaneXResolution"] = Exiv2::URational(12000, 1);
    exif["Exif.Photo.FocalPlaneYResolution"] = Exiv2::URational(12000, 1);
    exif["Exif.Photo.FocalPlaneResolutionUnit"] = uint16_t(2);
  }
  // Something to write, so that the photo carries EXIF data whatever the case holds.
  exif["Exif.Image.Orientation"] = uint16_t(1);
}

class LensExifTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pipeline_test::initToolkit(); }
  void SetUp() override {
    dir = platform::runTempDir() / "lens-exif";
    fs::create_directories(dir);
    db = dir / "lens.xml";
    std::ofstream(db) << "<lensdatabase><cameras>"
                         "<camera cropfactor=\"1.0\"><exif make=\"FullCam\" model=\"F1\"/></camera>"
                         "</cameras></lensdatabase>";
  }
  void TearDown() override { LensTypeDetector::SetImageTypeQuestion(nullptr); }

  // A 300 x 200 JPEG with the EXIF data of the case.
  fs::path photo(const std::string& name, const Exif& data) {
    const fs::path file = dir / (name + ".jpg");
    wxImage picture(300, 200);
    picture.SetRGB(wxRect(0, 0, 300, 200), 180, 170, 160);
    EXPECT_TRUE(picture.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_JPEG));
    if (data.exif) {
      auto image = Exiv2::ImageFactory::open(file.string());
      image->readMetadata();
      Exiv2::ExifData exif;
      write(data, exif);
      image->setExifData(exif);
      image->writeMetadata();
    }
    return file;
  }

  fs::path dir, db;
  wxLogNull quiet;
};

TEST_F(LensExifTest, QuestionSaysWhyAndFocalLengthIsReadAsWritten) {
  const char* const noExif = "EXIF data was not found in the image(s).";
  const char* const noFocal = "The EXIF data of the image(s) give no focal length.";
  const Exiv2::URational mm50(50, 1);
  struct Case {
    const char* name;
    Exif exif;
    double focal;          // as read; 0 for none
    const char* question;  // what the image-type question says; null: not asked
  } cases[] = {
      {"no EXIF", withoutExif(), 0, noExif},
      {"listed camera", camera("FullCam", "F1", mm50), 50, nullptr},
      {"compact camera not listed", compactCamera(), 5.4,
       "The camera \"Compacta Z5\" is not in the lens list."},
      {"rational focal length", camera("FullCam", "F1", Exiv2::URational(355, 10)), 35.5,
       nullptr},
      {"focal length as text 35mm", focalText("35mm"), 35, nullptr},
      {"focal length as text 35", focalText("35"), 35, nullptr},
      {"focal length as text abc", focalText("abc"), 0, noFocal},
      {"focal length of 0/0", camera("FullCam", "F1", Exiv2::URational(0, 0)), 0, noFocal},
      {"camera without a model", camera("FullCam", nullptr, mm50), 50,
       "The EXIF data of the image(s) do not name the camera."},
      {"only an orientation", Exif(), 0, noFocal},
      // A focal length no lens has is no focal length: the question says which it was.
      {"focal length of 0", camera("FullCam", "F1", Exiv2::URational(0, 1)), 0, noFocal},
      {"focal length of 1/0", camera("FullCam", "F1", Exiv2::URational(1, 0)), 0, noFocal},
      {"focal length of 0.001 mm", camera("FullCam", "F1", Exiv2::URational(1, 1000)), 0.001,
       "The EXIF data of the image(s) give a focal length of 0.001 mm, which no lens has."},
      {"focal length of 100000 mm", camera("FullCam", "F1", Exiv2::URational(100000, 1)),
       100000,
       "The EXIF data of the image(s) give a focal length of 100000 mm, which no lens has."},
      {"focal length of 1e30 mm", focalText("1e30"), 1e30,
       "The EXIF data of the image(s) give a focal length of 1e+30 mm, which no lens has."},
      {"a phone's wide lens of 2.2 mm", camera("FullCam", "F1", Exiv2::URational(22, 10)), 2.2,
       nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OriginalImage image;
    image.setFileName(wxString::FromUTF8(photo("photo" + std::to_string(n++), c.exif).string()));
    ASSERT_TRUE(image.loadFromFile());
    const Exiv2::ExifData exif = image.getExifData();
    EXPECT_EQ(!c.exif.exif, exif.empty());

    LensTypeDetector detector(reinterpret_cast<wxWindow*>(0x1),
                              wxString::FromUTF8(db.string()));
    double focal = -1, crop = 0;
    detector.ReadExifLensInfo(wxString::FromUTF8(db.string()), exif, focal, crop);
    EXPECT_NEAR(c.focal, focal, 1e-9 * std::max(1.0, c.focal));

    std::optional<std::string> asked;
    LensTypeDetector::SetImageTypeQuestion(
        [&](wxWindow*, const wxString& reason, int& type, double& hfov, double&) {
          asked = reason.utf8_string();
          type = ImageType::Normal;
          hfov = 50;
          return true;
        });
    double hfov = 0, vfov = 0;
    int left = 0, top = 0, right = 0, bottom = 0, type = -1;
    CropBlock block{};
    std::shared_ptr<wxImage> pixels = image.getImage();
    ASSERT_TRUE(pixels);
    detector.DetectImageType(pixels->GetData(), exif, image.getWidth(), image.getHeight(), hfov,
                             vfov, left, top, right, bottom, block, type, false);
    if (c.question) {
      EXPECT_EQ(c.question, asked.value_or("(not asked)"));
    } else {
      EXPECT_FALSE(asked) << *asked;
      if (c.focal < 9) {
        // A short fisheye on the full-frame sensor sees the whole 180 degrees across, and the
        // bright borders make it a full-frame one.
        EXPECT_EQ(ImageType::FullFrameFisheye, type);
        EXPECT_DOUBLE_EQ(180, hfov);
        continue;
      }
      // The focal length read gives the angle: rectilinear on a full-frame sensor, 3:2.
      EXPECT_NEAR(2 * std::atan(18.0 / c.focal) * 180 / M_PI, hfov, 0.01);
      EXPECT_EQ(ImageType::Normal, type);
    }
  }
}

TEST(ExifFocalLength, TextSpellsANumberOrNothing) {
  struct Case {
    const char* text;
    double mm;
  } cases[] = {
      {"35mm", 35}, {"35", 35}, {" 35 mm ", 35}, {"4.5MM", 4.5}, {"abc", 0},
      {"35 cm", 0}, {"mm", 0},  {"", 0},         {"-35", 0},     {"inf", 0},
  };
  for (const Case& c : cases) {
    Exiv2::AsciiValue value(c.text);
    EXPECT_NEAR(c.mm, exifFocalLength(value), 1e-12) << '"' << c.text << '"';
  }
}

}  // namespace
