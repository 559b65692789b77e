// The viewer's timer tick: drags and held keys become angular velocities (degrees per second),
// which decay with inertia once the mouse is released.
#pragma once

#include "ui/viewer/ViewGeometry.h"

enum ViewerKey { kKeyZoomIn, kKeyZoomOut, kKeyLeft, kKeyRight, kKeyUp, kKeyDown, kKeyCount };

struct MotionInput {
  bool leftDrag = false, rightDrag = false;
  int dx = 0, dy = 0;  // mouse position minus the press position
  bool keys[kKeyCount] = {};
  bool inertia = true;
};

struct Velocity {
  double pan = 0, tilt = 0, fov = 0;
  bool IsZero() const { return pan == 0 && tilt == 0 && fov == 0; }
};

// The velocities for this tick, from the last ones, the input and the view's fov; dt is the
// tick in seconds.
Velocity DriveVelocity(const Velocity& last, const MotionInput& in, double fov,
                       const ViewGeometry& geometry, double dt);

// After the step: with no drag, inertia lets the motion die down by 0.92 per tick until it is
// slower than fov / 80 (fov after the step); without inertia it stops at once.
Velocity SettleVelocity(const Velocity& v, const MotionInput& in, double fov);
