#include "ui/viewer/ViewerMotion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Speed of a drag held `along` pixels from its press point; `across` is the other offset and
// `extent` the window side it is measured against.
double DragSpeed(int along, int across, int extent, double fov, double dt) {
  const double k = std::abs(along) < std::abs(across) ? 2 : 1;
  return std::log(1 + 0.5 * std::abs(along) / extent) * fov * 0.25 * k / dt;
}

// Accelerates towards +-S: at once without inertia, over 25 ticks with it.
double Accelerate(double v, int offset, double S, bool inertia, double dt) {
  const double inc = inertia ? 4 * S * dt : S;
  return offset > 0 ? std::min(v + inc, S) : std::max(v - inc, -S);
}

}  // namespace

Velocity DriveVelocity(const Velocity& last, const MotionInput& in, double fov,
                       const ViewGeometry& g, double dt) {
  Velocity v = last;
  // The vertical offset is measured against the width and the horizontal against the height.
  if (g.HasSize()) {
    if (in.leftDrag && in.dy != 0)
      v.tilt = Accelerate(v.tilt, in.dy, DragSpeed(in.dy, in.dx, g.width, fov, dt), in.inertia, dt);
    if (in.rightDrag && in.dy != 0) v.fov = -0.01 * in.dy * fov;
    if ((in.leftDrag || in.rightDrag) && in.dx != 0)
      v.pan = Accelerate(v.pan, in.dx, DragSpeed(in.dx, in.dy, g.height, fov, dt), in.inertia, dt);
  }
  if (in.keys[kKeyZoomIn]) v.fov = -0.03 * fov;
  if (in.keys[kKeyZoomOut]) v.fov = 0.03 * fov;
  if (in.keys[kKeyLeft]) v.pan = -0.02 * fov * g.aspect / dt;
  if (in.keys[kKeyRight]) v.pan = 0.02 * fov * g.aspect / dt;
  if (in.keys[kKeyUp]) v.tilt = -0.02 * fov / dt;
  if (in.keys[kKeyDown]) v.tilt = 0.02 * fov / dt;
  return v;
}

Velocity SettleVelocity(const Velocity& v, const MotionInput& in, double fov) {
  if (in.leftDrag || in.rightDrag) return v;
  if (!in.inertia) return {};
  const auto decay = [fov](double s) {
    s *= 0.92;
    return std::abs(s) <= fov / 80 ? 0.0 : s;
  };
  return {decay(v.pan), decay(v.tilt), decay(v.fov)};
}
