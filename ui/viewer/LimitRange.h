// One range of the tour's view limits (tilt, pan or fov), in degrees.
#pragma once

// An entry holding this value is not set.
constexpr double kLimitUnset = 6000;

struct LimitRange {
  double minimum = kLimitUnset;
  double maximum = kLimitUnset;

  // For tilt: an unset end does not bound.
  bool Contains(double v) const;
  // For pan, which may run through +-180 (minimum above maximum). Unset has no meaning here.
  bool ContainsPan(double v) const;
  bool BothSet() const { return minimum != kLimitUnset && maximum != kLimitUnset; }
};
