/*
 * Cancels the parts of a view step that would leave the allowed range. LimitStepToSphere checks
 * fixed pitch and fov bounds, while LimitStepToTour probes points on the top and bottom screen
 * rows against the tour's limits. Its bounce argument carries the sign of a blocked part to the
 * next probe and back to the caller.
 */
#include "ui/viewer/StepLimiter.h"

#include <algorithm>

namespace {
int Sign(double v) {
  return (v > 0) - (v < 0);
}
}  // namespace

ViewAngles LimitStepToSphere(const ViewAngles& view, ViewAngles step, double aspect) {
  const ViewAngles v = AddViewAngles(view, step);
  if (v.pitch <= -90 || v.pitch >= 90) step.pitch = 0;
  // Both screen directions are checked: a fov of 90 with aspect 2 reaches 180 and cancels the
  // zoom.
  const double a = v.fov, b = aspect * v.fov;
  if (std::min(a, b) <= 1 || std::max(a, b) >= 180) step.fov = 0;
  return step;
}

ViewAngles LimitStepToTour(const ViewGeometry& g, const ViewAngles& view, ViewAngles step,
                           const ViewLimits& limits, Bounce& bounce) {
  if (!g.HasSize()) return step;
  // A width of 801 probes columns 0, 400 and 800; the minimum of 1 keeps the loop advancing on
  // very narrow views.
  const int s = std::max(1, (g.width - 1) / 2);
  const int rows[2] = {0, g.height - 1};
  const int rowCount = g.height == 1 ? 1 : 2;
  for (int x = 0; x < g.width; x += s) {
    for (int k = 0; k < rowCount; ++k) {
      const int y = rows[k];
      // ScreenToYawPitch cannot fail here: the geometry has a size.
      ViewAngles r = *ScreenToYawPitch(g, view, x, y, {step.yaw, step.pitch, 0});
      if (limits.pan.ContainsPan(PanOfDirection(r)) && Sign(step.yaw) != bounce.pan) {
        bounce.pan = 0;
      } else {
        bounce.pan = Sign(step.yaw);
        step.yaw = 0;
      }
      // Pitch is tested with the yaw that survived, and fov last with both, so a part cancelled
      // earlier does not block the later ones.
      r = *ScreenToYawPitch(g, view, x, y, {step.yaw, step.pitch, 0});
      if (limits.tilt.Contains(TiltOfDirection(r)) && limits.pan.ContainsPan(PanOfDirection(r)) &&
          Sign(step.pitch) != bounce.tilt) {
        bounce.tilt = 0;
      } else {
        bounce.tilt = Sign(step.pitch);
        step.pitch = 0;
      }
      r = *ScreenToYawPitch(g, view, x, y, step);
      if (!limits.pan.ContainsPan(PanOfDirection(r)) || !limits.tilt.Contains(TiltOfDirection(r)))
        step.fov = 0;
    }
  }
  return step;
}
