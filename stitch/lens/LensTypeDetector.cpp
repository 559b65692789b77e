#include "stitch/lens/LensTypeDetector.h"

#include "settings/LensDatabase.h"
#include "stitch/lens/ExifLensInfo.h"
#include "stitch/lens/FisheyeCircleFinder.h"
#include "stitch/lens/ImageTypeCode.h"
#include "stitch/lens/LenCalc.h"
#include "stitch/lens/StitchableFieldOfView.h"

#include <filesystem>
#include <locale>
#include <sstream>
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

// The kind the photo itself shows: a circle or a drum found on its borders, else a fisheye its
// lens's name says, else a normal lens for a focal length no fisheye has; -1 when it shows none.
int suggestedLensKind(const FisheyeCircleFinder& finder, const unsigned char* rgb, const ExifLensInfo& read) {
  const int bordersSay = finder.ClassifyImageType(rgb, 0.0);  // 0 degrees: never the wide-angle rule
  if (bordersSay != ImageType::Normal) return bordersSay;
  if (lensSaysFisheye(read)) return ImageType::FullFrameFisheye;
  return isLensFocalLength(read.focalLength) && !IsFisheyeFocal(read.focalLength) ? ImageType::Normal : -1;
}

}  // namespace

void defaultLensAngles(int type, double& hfov, double& vfov) {
  switch (type) {
    case ImageType::Normal: hfov = 50; break;
    case ImageType::CircularFisheye: hfov = 180; vfov = 180; break;
    case ImageType::FullFrameFisheye: hfov = 88; break;
    case ImageType::DrumFisheye: hfov = 110; vfov = 180; break;
    default: break;
  }
}

void LensTypeDetector::SetImageTypeQuestion(ImageTypeQuestion q) {
  std::lock_guard<std::mutex> lock(questionMutex());
  question() = std::move(q);
}

LensTypeDetector::LensTypeDetector(wxWindow* parent, const wxString& lensDatabasePath)
    : lensDatabasePath_(lensDatabasePath), parent_(parent) {}

void LensTypeDetector::ReadExifLensInfo(const wxString& lensDatabasePath, const Exiv2::ExifData& exif,
                                        double& focalLength, double& cropFactor, ExifLensInfo* read) {
  const ExifLensInfo info = readExifLensInfo(exif);
  if (read) *read = info;
  focalLength = info.focalLength;
  LensDatabase db;
  db.Load(std::filesystem::path(lensDatabasePath.utf8_string()));  // a failed load finds nothing
  double factor = 0.0;
  if (db.GetCropFactor(info.make, info.model, &factor)) cropFactor = factor;
}

void LensTypeDetector::DetectImageType(const unsigned char* rgb, Exiv2::ExifData exif, int width, int height,
                                       double& hfov, double& vfov, int& left, int& top, int& right,
                                       int& bottom, CropBlock& cropBlock, int& type, bool typeKnown) {
  FisheyeCircleFinder finder(width, height);
  double focalLength = 0.0, cropFactor = 0.0;
  ExifLensInfo read;
  if (!exif.empty()) ReadExifLensInfo(lensDatabasePath_, exif, focalLength, cropFactor, &read);

  double exifHfov = 0, exifVfov = 0;
  if (isLensFocalLength(focalLength) && cropFactor > 0) {
    LenCalc calc(focalLength, cropFactor);
    calc.GetFov(width, height, hfov, vfov);
    finder.Run(rgb, kEdgeThreshold, hfov, vfov, typeKnown ? type : -1);
    if (!typeKnown) type = finder.type();
  } else if (!exif.empty() && exifFieldOfView(read, width, height, false, exifHfov, exifVfov)) {
    // The EXIF data give the angle without the lens list; the kind is the lens's or the picture's.
    int kind = typeKnown ? type : suggestedLensKind(finder, rgb, read);
    if (kind < 0) kind = ImageType::Normal;
    exifFieldOfView(read, width, height, kind != ImageType::Normal, hfov, vfov);
    finder.Run(rgb, kEdgeThreshold, hfov, vfov, kind);
    if (!typeKnown) type = kind;
  } else {
    if (typeKnown) {
      defaultLensAngles(type, hfov, vfov);
    } else if (parent_ || ownQuestion_) {
      ImageTypeQuestion ask = ownQuestion_;
      if (!ask) {
        std::lock_guard<std::mutex> lock(questionMutex());
        ask = question();
      }
      // What the photo suggests is proposed; nothing suggested leaves the question's own.
      int answer = suggestedLensKind(finder, rgb, read);
      double h = 0, v = 0;
      defaultLensAngles(answer < 0 ? ImageType::FullFrameFisheye : answer, h, v);
      const wxString reason = lensQuestionText(lensQuestionReason(!exif.empty(), read), read);
      if (ask && ask(parent_, reason, answer, h, v)) {
        type = answer < 0 ? ImageType::Normal : answer;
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
  // A normal-lens answer of 50 degrees on the shorter side of a long strip is over 180 across.
  hfovNotice_ = hfovLimitText(hfov, type);
  if (!hfovNotice_.empty()) {
    defaultLensAngles(type, hfov, vfov);
    if (!isStitchableHFov(hfov, type)) hfov = vfov = 180;  // a kind with no usual angle of its own
    std::ostringstream usual;
    usual.imbue(std::locale::classic());
    usual << " The lens type's usual " << hfov << " degrees are taken; type another in HFov if need be.";
    hfovNotice_ += usual.str();
  }

  if (type == ImageType::CircularFisheye || type == ImageType::DrumFisheye) {
    radius_ = finder.radius();
    centreX_ = finder.centreX();
    centreY_ = finder.centreY();
    cropBlock.circleCenterX = centreX_;
    cropBlock.circleCenterY = centreY_;
    cropBlock.circleRadius = radius_;
  }
}
