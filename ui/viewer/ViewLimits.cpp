/*
 * Turns clicked directions into tour limits and derives the starting view of preview mode from
 * them. Limits are kept in tour coordinates, so a ray is converted before it is compared or
 * stored.
 */
#include "ui/viewer/ViewLimits.h"

#include <algorithm>

void ViewLimits::Reset() {
  tilt = pan = fov = LimitRange{};
}

double PanOfDirection(const ViewAngles& ray) {
  return ray.yaw < 0 ? ray.yaw + 180 : ray.yaw - 180;
}

double TiltOfDirection(const ViewAngles& ray) {
  return ray.pitch - 90;
}

bool ViewLimits::SetFromDirection(int mode, const ViewAngles& ray) {
  const double p = PanOfDirection(ray);
  const double t = TiltOfDirection(ray);
  switch (mode) {
    case kPanMinimum:
      // The order of the pan limits is not checked: minimum 170 with maximum -170 is a range
      // across the seam.
      pan.minimum = p;
      return true;
    case kPanMaximum:
      pan.maximum = p;
      return true;
    case kTiltMinimum:
      if (tilt.maximum != kLimitUnset && t >= tilt.maximum) return false;
      tilt.minimum = t;
      return true;
    case kTiltMaximum:
      if (tilt.minimum != kLimitUnset && t <= tilt.minimum) return false;
      tilt.maximum = t;
      return true;
    default:
      return false;
  }
}

ViewAngles PreviewStartView(const ViewAngles& view, const ViewLimits& limits, double aspect) {
  ViewAngles v = view;
  v.yaw = 0;
  if (limits.pan.BothSet()) {
    const double lo = limits.pan.minimum, hi = limits.pan.maximum;
    double span;
    if (hi < lo) {
      // The range crosses the seam: 170 to -170 gives centre -180 and span 20.
      v.yaw = (lo + hi - 360) / 2;
      span = hi + 360 - lo;
    } else {
      v.yaw = (lo + hi) / 2;
      span = hi - lo;
    }
    // span is horizontal but fov is vertical, hence the division by the aspect.
    v.fov = std::min(v.fov, span / aspect);
  }
  v.pitch = 0;
  if (limits.tilt.BothSet()) {
    v.pitch = (limits.tilt.minimum + limits.tilt.maximum) / 2;
    v.fov = std::min(v.fov, limits.tilt.maximum - limits.tilt.minimum);
  }
  v.fov *= 0.8;
  return v;
}
