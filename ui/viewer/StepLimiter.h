// Drops the parts of a view step that would leave the allowed views. Steps are dropped per
// axis (set to 0), never clipped.
#pragma once

#include "ui/viewer/ViewGeometry.h"
#include "ui/viewer/ViewLimits.h"

// The direction (-1, 0, 1) in which pan and tilt last ran into a limit in preview mode; that
// direction stays blocked until a step the other way is accepted.
struct Bounce {
  int pan = 0;
  int tilt = 0;
};

// Pitch must stay inside (-90, 90); the smaller field must stay above 1 and the larger below 180.
ViewAngles LimitStepToSphere(const ViewAngles& view, ViewAngles step, double aspect);

// Preview mode: the step is tested at the corners and edge midpoints of the window, which must
// stay inside the pan and tilt limits.
ViewAngles LimitStepToTour(const ViewGeometry& geometry, const ViewAngles& view, ViewAngles step,
                           const ViewLimits& limits, Bounce& bounce);
