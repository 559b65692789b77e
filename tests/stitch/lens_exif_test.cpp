// What the lens detection reads from real photo files, and what its question tells the user
// when it cannot use it: photos written as JPEG, their EXIF data set with Exiv2, loaded as the
// program loads photos.
#include "pipeline_test_support.h"

#include "stitch/lens/ExifLensInfo.h"
#include "stitch/lens/ImageTypeCode.h"
#include "stitch/lens/LensTypeDetector.h"
#include "stitch/lens/ProjectLens.h"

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
  std::optional<uint16_t> focal35;  // FocalLengthIn35mmFilm
  // The focal-plane resolution: x and y in pixels per unit (2 inch, 3 cm); no y: not written.
  std::optional<Exiv2::URational> planeX, planeY;
  uint16_t planeUnit = 2;
  uint16_t orientation = 1;
  const char* lensModel = nullptr;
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

// A compact camera that writes no 35 mm equivalent and no sensor size.
Exif compactCamera() { return camera("Compacta", "Compacta Z5 ", Exiv2::URational(54, 10)); }

void write(const Exif& e, Exiv2::ExifData& exif) {
  if (e.make) exif["Exif.Image.Make"] = e.make;
  if (e.model) exif["Exif.Image.Model"] = e.model;
  if (e.focal) exif["Exif.Photo.FocalLength"] = *e.focal;
  if (e.focalText) {
    Exiv2::AsciiValue value(e.focalText);
    exif.add(Exiv2::ExifKey("Exif.Photo.FocalLength"), &value);
  }
  if (e.focal35) exif["Exif.Photo.FocalLengthIn35mmFilm"] = *e.focal35;
  if (e.planeX) {
    exif["Exif.Photo.FocalPlaneXResolution"] = *e.planeX;
    if (e.planeY) exif["Exif.Photo.FocalPlaneYResolution"] = *e.planeY;
    exif["Exif.Photo.FocalPlaneResolutionUnit"] = e.planeUnit;
  }
  if (e.lensModel) exif["Exif.Photo.LensModel"] = e.lensModel;
  // Something to write, so that the photo carries EXIF data whatever the case holds.
  exif["Exif.Image.Orientation"] = e.orientation;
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

  // A JPEG stored w x h with the EXIF data of the case: bright, or a bright disc on black.
  fs::path photo(const std::string& name, const Exif& data, int w = 300, int h = 200,
                 bool disc = false) {
    const fs::path file = dir / (name + ".jpg");
    wxImage picture(w, h);
    picture.SetRGB(wxRect(0, 0, w, h), 180, 170, 160);
    if (disc)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (std::hypot(x - w / 2.0, y - h / 2.0) > 0.45 * std::min(w, h)) picture.SetRGB(x, y, 0, 0, 0);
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
       "The camera \"Compacta Z5\" is not in the lens list, and the EXIF data give neither a 35 mm "
       "equivalent focal length nor the sensor size."},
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

namespace {

Exif unlisted(std::optional<uint16_t> mm35, uint16_t orientation) {
  Exif e = camera("Apple", "iPhone 12", Exiv2::URational(42, 10));
  e.focal35 = mm35;
  e.orientation = orientation;
  return e;
}

// 5.4 mm on a 6.4 x 4.8 mm sensor (62.5 pixels per mm across the stored 400 x 300), given in
// pixels per inch or per centimetre.
Exif compactWithSensor(uint16_t unit, uint16_t orientation, double yPerMm = 62.5) {
  Exif e = camera("Compacta", "Compacta Z5", Exiv2::URational(54, 10));
  const double perUnit = unit == 2 ? 25.4 : 10.0;
  e.planeX = Exiv2::URational(static_cast<uint32_t>(62.5 * perUnit * 10), 10);
  e.planeY = Exiv2::URational(static_cast<uint32_t>(yPerMm * perUnit * 10), 10);
  e.planeUnit = unit;
  e.orientation = orientation;
  return e;
}

template <typename F>
Exif with(Exif e, F change) {
  change(e);
  return e;
}

}  // namespace

// A camera the lens list does not hold: the EXIF data give the angle across the photo as
// shown, and the kind is the picture's or the lens name's. The question comes only where
// nothing tells, proposing what the photo suggests.
TEST_F(LensExifTest, UnlistedCameraTakesTheAngleFromExifAcrossTheShownPhoto) {
  constexpr int kNotAsked = -99;
  // 26 mm equivalent on a 4:3 photo: 36 mm along the long side, 27 along the short one.
  const double long26 = 69.390, short26 = 54.879;
  // The compact camera's 6.4 x 4.8 mm at 5.4 mm.
  const double longC = 61.301, shortC = 47.925;
  struct Case {
    const char* name;
    Exif exif;
    bool disc;
    int type;
    double hfov, vfov;
    int proposed;  // the kind the question proposes; kNotAsked: no question
  } cases[] = {
      {"35 mm tag, upright", unlisted(26, 1), false, ImageType::Normal, long26, short26, kNotAsked},
      {"35 mm tag, stored landscape, shown portrait (6)", unlisted(26, 6), false, ImageType::Normal,
       short26, long26, kNotAsked},
      {"35 mm tag, shown portrait (8)", unlisted(26, 8), false, ImageType::Normal, short26, long26, kNotAsked},
      {"sensor in inches, upright", compactWithSensor(2, 1), false, ImageType::Normal, longC, shortC, kNotAsked},
      {"sensor in inches (6)", compactWithSensor(2, 6), false, ImageType::Normal, shortC, longC, kNotAsked},
      {"sensor in inches (8)", compactWithSensor(2, 8), false, ImageType::Normal, shortC, longC, kNotAsked},
      {"sensor in cm, upright", compactWithSensor(3, 1), false, ImageType::Normal, longC, shortC, kNotAsked},
      {"sensor in cm (6)", compactWithSensor(3, 6), false, ImageType::Normal, shortC, longC, kNotAsked},
      {"sensor in cm (8)", compactWithSensor(3, 8), false, ImageType::Normal, shortC, longC, kNotAsked},
      // 6.4 x 6.0 mm: the shown width lies along the stored height, 300 px at 50 per mm.
      {"sensor pixels not square (6)", compactWithSensor(3, 6, 50), false, ImageType::Normal, 58.109, longC,
       kNotAsked},
      {"35 mm tag before the sensor size", with(compactWithSensor(2, 1), [](Exif& e) { e.focal35 = 26; }),
       false, ImageType::Normal, long26, short26, kNotAsked},
      // The lens list's crop factor and focal length decide, not the 35 mm tag.
      {"listed camera", with(camera("FullCam", "F1", Exiv2::URational(50, 1)), [](Exif& e) { e.focal35 = 26; }),
       false, ImageType::Normal, 38.185, 29.105, kNotAsked},
      // Equidistant, as the stitcher models fisheyes: 36 / 15 and 27 / 15 radians.
      {"lens named fisheye", with(unlisted(15, 1), [](Exif& e) { e.lensModel = "Rokkor 8mm f/3.5 Fish-eye"; }),
       false, ImageType::FullFrameFisheye, 137.510, 103.132, kNotAsked},
      {"circle on the borders", unlisted(26, 1), true, ImageType::CircularFisheye, 180, 180, kNotAsked},
      // Nothing tells the angle: asked, proposing what the photo suggests.
      {"focal length alone", unlisted(std::nullopt, 1), false, ImageType::Normal, 66.667, 50, -1},
      {"focal length no fisheye has", camera("Unlisted", "U1", Exiv2::URational(50, 1)), false,
       ImageType::Normal, 66.667, 50, ImageType::Normal},
      {"focal length alone, lens named fisheye",
       with(unlisted(std::nullopt, 1), [](Exif& e) { e.lensModel = "Fisheye-Nikkor 8mm"; }), false,
       ImageType::Normal, 66.667, 50, ImageType::FullFrameFisheye},
      {"no EXIF, circle on the borders", withoutExif(), true, ImageType::Normal, 66.667, 50,
       ImageType::CircularFisheye},
      {"no EXIF", withoutExif(), false, ImageType::Normal, 66.667, 50, -1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OriginalImage image;
    image.setFileName(wxString::FromUTF8(photo("shown" + std::to_string(n++), c.exif, 400, 300, c.disc).string()));
    ASSERT_TRUE(image.loadFromFile());
    int proposed = kNotAsked;
    LensTypeDetector::SetImageTypeQuestion([&](wxWindow*, const wxString&, int& type, double& hfov, double&) {
      proposed = type;
      type = ImageType::Normal;  // the answer: a normal lens, 50 degrees on the short side
      hfov = 50;
      return true;
    });
    LensTypeDetector detector(reinterpret_cast<wxWindow*>(0x1), wxString::FromUTF8(db.string()));
    LensSettings lens;
    ASSERT_TRUE(DetectPhotoLens(detector, image, nullptr, lens));
    EXPECT_EQ(c.proposed, proposed);
    EXPECT_EQ(c.type, lens.imageType);
    EXPECT_NEAR(c.hfov, lens.hfov, 0.01);
    EXPECT_NEAR(c.vfov, lens.vfov, 0.01);
    if (c.type == ImageType::CircularFisheye) {
      EXPECT_NEAR(135, lens.circleRadius, 3);
    }

    // The kind given (the lens panel, --lens) keeps the angle the EXIF data tell.
    if (c.proposed == kNotAsked && c.type == ImageType::Normal) {
      const int normal = ImageType::Normal;
      LensSettings given;
      ASSERT_TRUE(DetectPhotoLens(detector, image, &normal, given));
      EXPECT_NEAR(c.hfov, given.hfov, 0.01);
    }
  }
}
