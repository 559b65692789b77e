/*
 * Checks a parameter set and turns its angles into one range, working on a copy so that the
 * caller's set changes only after the last check has passed. Positions come first, then HFOV, VFOV
 * and the remaining lens values; the first failure writes its reason and ends the run. Small
 * helpers test one value each and share one message builder.
 */
#include "zeriv_utils/StitchParamRange.h"

#include "zeriv_utils/StitchableFieldOfView.h"

#include <cmath>
#include <sstream>

namespace {

std::string outOfRange(const std::string& name, double value, const char* range) {
  if (!std::isfinite(value)) return name + " is not a finite number";
  std::ostringstream text;
  text << name << " is " << value << ", outside " << range;
  return text.str();
}

// The finite test is needed for an infinite bound, since infinity <= infinity would pass.
bool within(double value, double bound) { return std::isfinite(value) && std::fabs(value) <= bound; }

// The angle turned into [-180, 180); the same rotation, since every step turns it whole.
bool normaliseAngle(float& angle, const std::string& name, std::string& reason) {
  if (!within(angle, kMaxStitchParamAngle)) {
    reason = outOfRange(name, angle, "-3600 to 3600 degrees");
    return false;
  }
  // 190 becomes 370, leaves 10 and ends as -170. Exactly 180 becomes 360, leaves 0 and ends as
  // -180, which keeps the upper end open.
  double turned = std::fmod(static_cast<double>(angle) + 180.0, 360.0);
  // fmod keeps the sign of its first operand: -190 gives -10, then 350, and ends as 170.
  if (turned < 0) turned += 360.0;
  angle = static_cast<float>(turned - 180.0);
  if (angle >= 180.f) angle = -180.f;  // rounding to float can land on the far end
  return true;
}

bool fieldOfView(float value, const char* name, std::string& reason) {
  if (std::isfinite(value) && value > 0.f && value <= 360.f) return true;
  reason = outOfRange(name, value, "(0, 360] degrees");
  return false;
}

bool bounded(float value, const char* name, double bound, std::string& reason) {
  if (within(value, bound)) return true;
  std::ostringstream range;
  range << -bound << " to " << bound;
  reason = outOfRange(name, value, range.str().c_str());
  return false;
}

}  // namespace

bool NormaliseStitchParam(StitchParam& param, std::string& reason) {
  StitchParam checked = param;
  for (std::size_t i = 0; i < checked.positions.size(); ++i) {
    StitchPosition& p = checked.positions[i];
    // Positions count from 1 in messages, so index 0 is reported as "YAW of position 1".
    const std::string at = " of position " + std::to_string(i + 1);
    if (!normaliseAngle(p.yaw, "YAW" + at, reason) ||
        !normaliseAngle(p.pitch, "PITCH" + at, reason) ||
        !normaliseAngle(p.roll, "ROLL" + at, reason))
      return false;
  }
  // The set's lens kind bounds its angle as a typed one is bounded: a normal lens below 180.
  if (!std::isfinite(checked.HFOV)) {
    // The range text can be empty because outOfRange returns before using it for a non-finite
    // value. Without this step hfovLimitText would word NaN as an angle.
    reason = outOfRange("HFOV", checked.HFOV, "");
    return false;
  }
  if (const std::string limit = hfovLimitText(checked.HFOV, checked.IMAGETYPE); !limit.empty()) {
    reason = "HFOV: " + limit;
    return false;
  }
  if (!fieldOfView(checked.VFOV, "VFOV", reason)) return false;
  // The radial coefficients have no fixed range, but must be numbers.
  const double unbounded = HUGE_VAL;
  // An infinite bound leaves just the finite test, so its "-inf to inf" range text never reaches a
  // message.
  if (!bounded(checked.Alpha, "Alpha", unbounded, reason) ||
      !bounded(checked.Beta, "Beta", unbounded, reason) ||
      !bounded(checked.Gamma, "Gamma", unbounded, reason) ||
      !bounded(checked.ShiftX, "ShiftX", kMaxStitchParamShift, reason) ||
      !bounded(checked.ShiftY, "ShiftY", kMaxStitchParamShift, reason) ||
      !bounded(checked.ShearX, "ShearX", kMaxStitchParamShear, reason) ||
      !bounded(checked.ShearY, "ShearY", kMaxStitchParamShear, reason))
    return false;
  // No check may follow this line, or a failure could leave the caller's set changed.
  param = std::move(checked);
  return true;
}
