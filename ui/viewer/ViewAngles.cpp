/*
 * Adds view angles field by field, wrapping yaw by at most one turn: 350 + 20 gives 10.
 */
#include "ui/viewer/ViewAngles.h"

double WrapYawOnce(double yaw) {
  if (yaw > 360) return yaw - 360;
  if (yaw < 0) return yaw + 360;
  return yaw;
}

ViewAngles AddViewAngles(const ViewAngles& a, const ViewAngles& b) {
  return {WrapYawOnce(a.yaw + b.yaw), a.pitch + b.pitch, a.fov + b.fov};
}
