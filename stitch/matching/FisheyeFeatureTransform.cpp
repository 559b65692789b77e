/*
 * Converts positions between the two projections by way of a direction in space: each function
 * turns its offset into a unit vector or its angles, then projects that the other way. The public
 * methods share one wrapper that moves the origin to the image centre and narrows to float around
 * the call.
 */
#include "stitch/matching/FisheyeFeatureTransform.h"

#include <cmath>

namespace {

// The constants the stored control points were made with.
constexpr float kPi = 3.1415926f;
constexpr float kHalfPi = 1.5707963f;

// Width 1800 over 180 degrees gives about 573 pixels per radian, used for both axes.
float pixelsPerRadian(float fov, int width) {
  const float radians = fov * 2.f * kPi / 360.f;
  return static_cast<float>(width) / radians;
}

template <typename Map>
void aboutCentre(Map map, double x, double y, double& u, double& v, float fov, int width,
                 int height) {
  const float d = pixelsPerRadian(fov, width);
  const double cx = width * 0.5;
  const double cy = height * 0.5;
  float fu = 0.f, fv = 0.f;
  map(static_cast<float>(x - cx), static_cast<float>(y - cy), fu, fv, d);
  u = static_cast<float>(fu + cx);
  v = static_cast<float>(fv + cy);
}

}  // namespace

int fisheyeFromEquirect(float x, float y, float& u, float& v, float d) {
  float lambda = x / d;
  float t = kHalfPi - y / d;
  // A y past the pole comes down the far side: y / d = 2 gives t = -0.43, which becomes 0.43 with
  // the longitude turned by half a circle.
  if (t < 0.f) {
    t = -t;
    lambda = lambda + kPi;
  }
  if (t > kPi) {
    t = 2.f * kPi - t;
    lambda = lambda + kPi;
  }
  const float a = std::sin(lambda) * std::sin(t);
  const float b = std::cos(t);
  const float c = std::cos(lambda) * std::sin(t);
  const float r = std::sqrt(a * a + b * b);
  // On the axis a * rho / r would be 0 / 0.
  if (r == 0.f) {
    u = v = 0.f;
    return 1;
  }
  const float theta = std::atan2(r, c);
  const float rho = theta * d;
  u = a * rho / r;
  v = b * rho / r;
  return 1;
}

int equirectFromFisheye(float u, float v, float& x, float& y, float d) {
  const float rho = std::sqrt(u * u + v * v);
  const float theta = rho / d;
  // sin(theta) / rho tends to 1 / d towards the centre, where the quotient itself is 0 / 0.
  const float k = theta == 0.f ? 1.f / d : std::sin(theta) / rho;
  const float px = k * u;
  const float py = k * v;
  const float pz = std::cos(theta);
  x = std::atan2(px, pz) * d;
  y = std::atan(py / std::sqrt(px * px + pz * pz)) * d;
  return 1;
}

void FisheyeFeatureTransform::ToFisheye(double x, double y, double& u, double& v, float fov,
                                        int width, int height) {
  aboutCentre(fisheyeFromEquirect, x, y, u, v, fov, width, height);
}

void FisheyeFeatureTransform::ToEquirect(double x, double y, double& u, double& v, float fov,
                                         int width, int height) {
  aboutCentre(equirectFromFisheye, x, y, u, v, fov, width, height);
}
