// Decides the lens kind, the fields of view and, for circular and drum fisheyes, the picture
// circle and crop of one representative photo: from its EXIF focal length and the camera's
// crop factor in the lens database, else from the 35 mm equivalent or the focal-plane
// resolution in the EXIF data, else from defaults or the user's answer.
#pragma once

#include <string>

#include "photos/CropBlock.h"

#include <exiv2/exiv2.hpp>
#include <wx/string.h>

#include <functional>
#include <string>
#include <utility>

class wxWindow;
struct ExifLensInfo;

// The angles a lens kind is taken to have when nothing better is known: what the image-type
// question answers for it. vfov is left alone where the photo's shape decides it.
void defaultLensAngles(int type, double& hfov, double& vfov);

class LensTypeDetector {
 public:
  // Asks the user for the lens kind (the image-type dialog), saying first why the photo could
  // not tell (reason); true when answered with OK. type comes in as the kind the picture or
  // the lens's name suggests (hfov, vfov its usual angles), or -1 when they suggest none.
  using ImageTypeQuestion = std::function<bool(wxWindow* parent, const wxString& reason, int& type,
                                               double& hfov, double& vfov)>;
  // The user interface installs its dialog here; without one a question counts as unanswered.
  static void SetImageTypeQuestion(ImageTypeQuestion question);

  LensTypeDetector(wxWindow* parent, const wxString& lensDatabasePath);

  // A caller without a window answers the question itself; it then takes the place of the
  // dialog (and is asked with a null parent).
  void SetOwnQuestion(ImageTypeQuestion question) { ownQuestion_ = std::move(question); }

  void DetectImageType(const unsigned char* rgb, Exiv2::ExifData exif, int width, int height,
                       double& hfov, double& vfov, int& left, int& top, int& right, int& bottom,
                       CropBlock& cropBlock, int& type, bool typeKnown);

  // focalLength <= 0 when the photo has none; cropFactor is written only for a listed camera.
  // read, when given, receives what the EXIF data say of the camera.
  void ReadExifLensInfo(const wxString& lensDatabasePath, const Exiv2::ExifData& exif,
                        double& focalLength, double& cropFactor, ExifLensInfo* read = nullptr);

  int circleCentreX() const { return centreX_; }
  int circleCentreY() const { return centreY_; }
  double circleRadius() const { return radius_; }
  // Empty unless the angle the photo or the answer gave is none its lens type can have; then
  // what it was and the limit, for the user: the type's usual angles were taken instead.
  const std::string& hfovNotice() const { return hfovNotice_; }

 private:
  std::string hfovNotice_;
  wxString lensDatabasePath_;
  wxWindow* parent_;
  ImageTypeQuestion ownQuestion_;
  int centreX_ = 0, centreY_ = 0;
  double radius_ = 0;
};
