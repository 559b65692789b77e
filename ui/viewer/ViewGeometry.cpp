/*
 * Keeps the window's size and maps window points to panorama angles by turning a ray with the
 * view. A point can only be mapped once Resize has accepted a size.
 */
#include "ui/viewer/ViewGeometry.h"

#include <cmath>

bool ViewGeometry::Resize(int w, int h) {
  if (w <= 0 || h <= 0) return false;
  width = w;
  height = h;
  aspect = static_cast<double>(w) / h;
  return true;
}

std::optional<ViewAngles> ScreenToYawPitch(const ViewGeometry& geometry, const ViewAngles& view,
                                           double x, double y, const ViewAngles& offset) {
  if (!geometry.HasSize()) return std::nullopt;
  const ViewAngles v = AddViewAngles(offset, view);
  const double t = std::tan(v.fov / 2 * M_PI / 180);
  const double sx = (x / geometry.width - 0.5) * 2 * geometry.aspect * t;
  const double sy = (y / geometry.height - 0.5) * 2 * t;
  const double A = (v.yaw + 180) * M_PI / 180, P = v.pitch * M_PI / 180;
  const double sA = std::sin(A), cA = std::cos(A), sP = std::sin(P), cP = std::cos(P);
  // (U, Y, Wv) is the ray in world axes, with Y positive downwards. At the window centre sx and sy
  // are 0, so a view at yaw 0, pitch 0 yields yaw 180 and pitch 90, the middle of the picture.
  const double U = sx * cA - sy * sP * sA + cP * sA;
  const double Wv = sy * sP * cA + sx * sA - cP * cA;
  const double Y = sy * cP + sP;
  ViewAngles r;
  r.yaw = std::atan2(U, -Wv) * 180 / M_PI;
  r.pitch = std::atan2(Y, std::sqrt(U * U + Wv * Wv)) * 180 / M_PI + 90;
  r.fov = view.fov;
  return r;
}
