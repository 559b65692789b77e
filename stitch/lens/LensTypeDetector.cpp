#include "stitch/lens/LensTypeDetector.h"

#include "settings/LensDatabase.h"
#include "stitch/lens/FisheyeCircleFinder.h"
#include "stitch/lens/ImageTypeCode.h"
#include "stitch/lens/LenCalc.h"
#include "zeriv_utils/diagnostics.h"

#include <filesystem>
#include <mutex>

namespace {

constexpr int kEdgeThreshold = 24;

std::mutex& questionMutex() {
  static std::mutex m;
  return m;
}

LensTypeDetector::ImageTypeQuestion& question() {
  static LensTypeDetector::ImageTypeQuestion q;
  return q;
}

std::string exifText(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  return it == exif.end() ? std::string() : it->toString();
}

double exifNumber(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end() || it->count() == 0) return 0.0;
  const Exiv2::Rational r = it->toRational(0);
  if (r.second != 0) return double(r.first) / double(r.second);
  return static_cast<double>(it->toFloat(0));
}

void defaultAngles(int type, double& hfov, double& vfov) {
  switch (type) {
    case ImageType::Normal: hfov = 50; break;
    case ImageType::CircularFisheye: hfov = 180; vfov = 180; break;
    case ImageType::FullFrameFisheye: hfov = 88; break;
    case ImageType::DrumFisheye: hfov = 110; vfov = 180; break;
    default: break;
  }
}

}  // namespace

void LensTypeDetector::SetImageTypeQuestion(ImageTypeQuestion q) {
  std::lock_guard<std::mutex> lock(questionMutex());
  question() = std::move(q);
}

LensTypeDetector::LensTypeDetector(wxWindow* parent, const wxString& lensDatabasePath)
    : lensDatabasePath_(lensDatabasePath), parent_(parent) {}

void LensTypeDetector::ReadExifLensInfo(const wxString& lensDatabasePath, const Exiv2::ExifData& exif,
                                        double& focalLength, double& cropFactor) {
  focalLength = 0.0;
  std::string make, model;
  // EXIF comes from outside: a malformed entry means "no lens information".
  try {
    make = exifText(exif, "Exif.Image.Make");
    model = exifText(exif, "Exif.Image.Model");
    focalLength = exifNumber(exif, "Exif.Photo.FocalLength");
  } catch (const std::exception& e) {
    ZERIV_WARN("unreadable EXIF lens data: " << e.what());
    focalLength = 0.0;
    return;
  }
  LensDatabase db;
  db.Load(std::filesystem::path(lensDatabasePath.utf8_string()));  // a failed load finds nothing
  double factor = 0.0;
  if (db.GetCropFactor(make, model, &factor)) cropFactor = factor;
}

void LensTypeDetector::DetectImageType(const unsigned char* rgb, Exiv2::ExifData exif, int width, int height,
                                       double& hfov, double& vfov, int& left, int& top, int& right,
                                       int& bottom, CropBlock& cropBlock, int& type, bool typeKnown) {
  FisheyeCircleFinder finder(width, height);
  double focalLength = 0.0, cropFactor = 0.0;
  if (!exif.empty()) ReadExifLensInfo(lensDatabasePath_, exif, focalLength, cropFactor);

  if (focalLength > 0 && cropFactor > 0) {
    LenCalc calc(focalLength, cropFactor);
    calc.GetFov(width, height, hfov, vfov);
    finder.Run(rgb, kEdgeThreshold, hfov, vfov, typeKnown ? type : -1);
    if (!typeKnown) type = finder.type();
  } else {
    if (typeKnown) {
      defaultAngles(type, hfov, vfov);
    } else if (parent_) {
      ImageTypeQuestion ask;
      {
        std::lock_guard<std::mutex> lock(questionMutex());
        ask = question();
      }
      int answer = type;
      double h = hfov, v = vfov;
      if (ask && ask(parent_, answer, h, v)) {
        type = answer;
        hfov = h;
        vfov = v;
      } else {
        type = ImageType::Normal;
        hfov = 50;
      }
    }
    if ((type == ImageType::Normal || type == ImageType::FullFrameFisheye) && width > 0 && height > 0) {
      // The chosen angle belongs to the shorter side.
      if (width < height) {
        vfov = hfov * height / width;
      } else {
        vfov = hfov;
        hfov = vfov * width / height;
      }
    }
    finder.Run(rgb, kEdgeThreshold, hfov, vfov, type);
  }
  left = finder.left();
  top = finder.top();
  right = finder.right();
  bottom = finder.bottom();
  cropBlock = finder.GetCropRecord();
  hfov = finder.hfov();
  vfov = finder.vfov();

  if (type == ImageType::CircularFisheye || type == ImageType::DrumFisheye) {
    radius_ = finder.radius();
    centreX_ = finder.centreX();
    centreY_ = finder.centreY();
    cropBlock.circleCenterX = centreX_;
    cropBlock.circleCenterY = centreY_;
    cropBlock.circleRadius = radius_;
  }
}
