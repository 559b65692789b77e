/*
 * Runs the detector on one photo's pixels and EXIF data and gathers the results, partly from
 * reference arguments, partly from the detector's own state.
 */
#include "stitch/lens/ProjectLens.h"

#include "photos/OriginalImage.h"
#include "stitch/lens/LensTypeDetector.h"

#include <wx/image.h>

#include <memory>

bool DetectPhotoLens(LensTypeDetector& detector, OriginalImage& photo, const int* knownType,
                     LensSettings& settings) {
  const std::shared_ptr<wxImage> picture = photo.getImage();
  if (!picture) return false;
  // Reset only after the picture check, so a failed call leaves the caller's settings untouched.
  settings = LensSettings{};
  settings.imageType = knownType ? *knownType : 0;
  settings.hfov = photo.getHFOV();
  settings.vfov = photo.getVFOV();
  detector.DetectImageType(picture->GetData(), photo.getExifData(), photo.getWidth(),
                           photo.getHeight(), settings.hfov, settings.vfov, settings.cropLeft,
                           settings.cropTop, settings.cropRight, settings.cropBottom,
                           settings.cropBlock, settings.imageType, knownType != nullptr);
  // The detector gets the kind by reference and could change it; the user's choice must stand.
  if (knownType) settings.imageType = *knownType;
  // The circle comes back through the detector's members, so read it after the call above.
  settings.circleCentreX = detector.circleCentreX();
  settings.circleCentreY = detector.circleCentreY();
  settings.circleRadius = detector.circleRadius();
  return true;
}
