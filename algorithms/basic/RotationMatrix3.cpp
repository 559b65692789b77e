/*
 * Builds rotation matrices from yaw, pitch and roll or from an axis and an angle, multiplies them
 * and reads the angles back. setRotation and toEulerAngles must keep the same signs and element
 * positions, since the second picks out single products that the first wrote.
 */
#include "algorithms/basic/RotationMatrix3.h"

#include <algorithm>
#include <cmath>

namespace ZerivBase {

void RotationMatrix3::setZero() {
  for (auto& row : m)
    for (double& v : row) v = 0.0;
}

void RotationMatrix3::setIdentity() {
  setZero();
  m[0][0] = m[1][1] = m[2][2] = 1.0;
}

// A yaw of 90 degrees alone gives m[0][1] = 1 and m[1][0] = -1, which takes the x axis to -y.
void RotationMatrix3::setRotation(double yaw, double pitch, double roll) {
  const double cy = std::cos(yaw), sy = std::sin(yaw);
  const double cp = std::cos(pitch), sp = std::sin(pitch);
  const double cr = std::cos(roll), sr = std::sin(roll);
  m[0][0] = cy * cp;
  m[0][1] = sy * cr - cy * sp * sr;
  m[0][2] = -cy * sp * cr - sy * sr;
  m[1][0] = -sy * cp;
  m[1][1] = cy * cr + sy * sp * sr;
  m[1][2] = sy * sp * cr - cy * sr;
  m[2][0] = sp;
  m[2][1] = cp * sr;
  m[2][2] = cp * cr;
}

void RotationMatrix3::setAxisAngle(const Vector3D& axis, double angle) {
  const Vector3D u = axis.normalized();
  if (u.length() < 0.01) {
    setIdentity();
    return;
  }
  const double x = u.x, y = u.y, z = u.z;
  const double c = std::cos(angle), s = std::sin(angle), k = 1.0 - c;
  // This form is a rotation only for a unit u. About z by 90 degrees it equals setRotation with a
  // yaw of 90 degrees.
  m[0][0] = x * x + (1 - x * x) * c;
  m[0][1] = k * x * y + z * s;
  m[0][2] = k * x * z - y * s;
  m[1][0] = k * x * y - z * s;
  m[1][1] = y * y + (1 - y * y) * c;
  m[1][2] = k * y * z + x * s;
  m[2][0] = k * x * z + y * s;
  m[2][1] = k * y * z - x * s;
  m[2][2] = z * z + (1 - z * z) * c;
}

EulerAngles RotationMatrix3::toEulerAngles() const {
  EulerAngles a;
  // Both arguments carry the factor cos(pitch), which cancels while it is positive. A pitch of 100
  // degrees comes back as 80, with yaw and roll half a turn away.
  a.yaw = std::atan2(-m[1][0], m[0][0]);
  // Rounding can push the element just past 1, where asin has no value.
  a.pitch = -std::asin(std::clamp(-m[2][0], -1.0, 1.0));
  a.roll = std::atan2(m[2][1], m[2][2]);
  return a;
}

RotationMatrix3 RotationMatrix3::multiply(const RotationMatrix3& other) const {
  RotationMatrix3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += m[i][k] * other.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

// Scales all nine elements, so the result is generally no longer a rotation; value must not be 0.
void RotationMatrix3::divideBy(double value) {
  for (auto& row : m)
    for (double& v : row) v /= value;
}

}  // namespace ZerivBase
