// The view limits of a virtual tour in tour coordinates: pan in [-180, 180) with pan 0 at
// yaw 0, tilt = pitch (positive below the horizon), fov in degrees.
#pragma once

#include "ui/viewer/LimitRange.h"
#include "ui/viewer/ViewAngles.h"

// Which limit the next click sets; kNone when no limit is being edited.
enum LimitMode { kLimitModeNone = -1, kPanMinimum = 0, kPanMaximum = 1, kTiltMinimum = 2, kTiltMaximum = 3 };

struct ViewLimits {
  LimitRange tilt{-90, 90};
  LimitRange pan{-180, 180};
  LimitRange fov{20, 140};

  void Reset();  // every entry unset

  // Sets the limit of `mode` to the direction `ray` (a ScreenToYawPitch result). A tilt
  // minimum at or above a set maximum (or a maximum at or below a set minimum) is refused.
  bool SetFromDirection(int mode, const ViewAngles& ray);
};

// Tour pan and tilt of a ScreenToYawPitch result.
double PanOfDirection(const ViewAngles& ray);
double TiltOfDirection(const ViewAngles& ray);

// The view that preview mode starts from: centred between the set limits, the fov shrunk to
// fit them and then by a fifth.
ViewAngles PreviewStartView(const ViewAngles& view, const ViewLimits& limits, double aspect);
