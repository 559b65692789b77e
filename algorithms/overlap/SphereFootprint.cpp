/*
 * Describes a picture's place on the sphere as a cone: pixel positions become unit vectors, and
 * the widest angle from the middle's vector to the sampled border gives the cone's half angle.
 */
#include "algorithms/overlap/SphereFootprint.h"

#include <algorithm>
#include <cmath>

namespace ZerivBase {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

SphereDirection sphereDirection(double px, double py, int sphereWidth) {
  const double yaw = (px / sphereWidth - 0.5) * 2 * kPi;
  // The sphere is half as high as it is wide: at width 3600, row 0 is straight up and row 900 the
  // horizon.
  const double pitch = (0.5 - py / (sphereWidth / 2.0)) * kPi;
  return {std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
}

double angleBetween(const SphereDirection& a, const SphereDirection& b) {
  // Rounding can push the product of two unit vectors just past 1, where acos would give NaN.
  return std::acos(std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0, 1.0));
}

SphereFootprint sphereFootprint(const PTools::Transform& toSphere, int width, int height, int sphereWidth) {
  SphereFootprint footprint;
  double sx = 0, sy = 0;
  if (toSphere.mapImageCoordinate(sx, sy, (width - 1) / 2.0, (height - 1) / 2.0))
    footprint.centre = sphereDirection(sx, sy, sphereWidth);
  for (int i = 0; i <= 16; ++i) {
    const double t = i / 16.0;
    const double border[4][2] = {
        {t * (width - 1), 0}, {t * (width - 1), height - 1.0}, {0, t * (height - 1)}, {width - 1.0, t * (height - 1)}};
    for (const auto& b : border)
      if (toSphere.mapImageCoordinate(sx, sy, b[0], b[1]))
        footprint.reach = std::max(footprint.reach, angleBetween(footprint.centre, sphereDirection(sx, sy, sphereWidth)));
  }
  return footprint;
}

}  // namespace ZerivBase
