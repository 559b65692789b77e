/*
 * Computes the angles of view from a focal length and a crop factor, by sharing the film diagonal,
 * scaled down to the sensor, between the picture's sides. Both setters keep the former value on
 * unusable input, so the divisions start from positive numbers. Lengths or angles the formulas
 * cannot handle give 180 degrees.
 */
#include "stitch/lens/LenCalc.h"

#include <cmath>

namespace {

constexpr double kFilmDiagonal = 43.266615;  // 35 mm film, millimetres
constexpr double kFisheyeLimit = 15.0;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kFallback = 180.0;

double toDegrees(double radians) { return radians * 360.0 / kTwoPi; }

}  // namespace

int IsFisheyeFocal(double focalLength) { return focalLength <= kFisheyeLimit ? 1 : 0; }

LenCalc::LenCalc(double focalLength, double cropFactor) {
  SetFocalLength(focalLength);
  SetCropFactor(cropFactor);
}

void LenCalc::SetFocalLength(double focalLength) {
  if (focalLength > 0) focalLength_ = focalLength;
  // Uses the stored length, so the flag stays in step even when the argument was ignored.
  fisheye_ = IsFisheyeFocal(focalLength_);
}

void LenCalc::SetCropFactor(double cropFactor) {
  if (cropFactor > 0) cropFactor_ = cropFactor;
}

double LenCalc::GetSensorWidth(int w, int h) const {
  // Crop factor 1.6 on a 3:2 picture gives about 22.5 mm.
  return kFilmDiagonal / cropFactor_ * w / std::sqrt(double(w) * w + double(h) * h);
}

double LenCalc::GetSensorHeight(int w, int h) const {
  return kFilmDiagonal / cropFactor_ * h / std::sqrt(double(w) * w + double(h) * h);
}

double LenCalc::GetHFov(int fisheye, int w, int h) const {
  const double f = focalLength_;
  // Written negated so that NaN falls back too.
  if (!(f > 1.0)) return kFallback;
  const double d = GetSensorWidth(w, h);
  if (fisheye) {
    const double s = d / f * 0.25;  // equisolid-angle projection
    // asin has no result above 1. A 22.5 mm width at 15 mm gives s = 0.375, about 88 degrees.
    if (!(s <= 1.0)) return kFallback;
    const double a = 4.0 * std::asin(s);
    if (a < 0 || a > kTwoPi) return kFallback;
    return toDegrees(a);
  }
  return toDegrees(2.0 * std::atan(d * 0.5 / f));
}

double LenCalc::GetVFov(int fisheye, int w, int h) const {
  const double f = focalLength_;
  if (!(f > 1.0)) return kFallback;
  const double d = GetSensorHeight(w, h);
  const double a = fisheye ? d / f : 2.0 * std::atan(d * 0.5 / f);  // equidistant when fisheye
  if (!(a >= 0 && a <= kTwoPi)) return kFallback;
  return toDegrees(a);
}

void LenCalc::GetFov(int w, int h, double& hfov, double& vfov) const {
  hfov = GetHFov(fisheye_, w, h);
  vfov = GetVFov(fisheye_, w, h);
}
