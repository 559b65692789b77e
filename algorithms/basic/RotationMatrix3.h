// A 3 x 3 rotation matrix, row by row (m[r][c]), in the angle conventions of the image
// orientations: yaw, pitch and roll in radians.
#pragma once

#include "algorithms/basic/Vector3D.h"

namespace ZerivBase {

struct EulerAngles {
  double yaw = 0.0;
  double pitch = 0.0;
  double roll = 0.0;
};

class RotationMatrix3 {
 public:
  RotationMatrix3() { setIdentity(); }

  void setZero();
  void setIdentity();
  // Rz(-yaw) . Ry(-pitch) . Rx(roll).
  void setRotation(double yaw, double pitch, double roll);
  // The rotation by -angle about the axis; the identity for an axis shorter than 0.01.
  void setAxisAngle(const Vector3D& axis, double angle);
  // Inverts setRotation for pitches strictly inside (-90, 90) degrees.
  EulerAngles toEulerAngles() const;

  // this . other.
  RotationMatrix3 multiply(const RotationMatrix3& other) const;
  void divideBy(double value);
  void copyFrom(const RotationMatrix3& other) { *this = other; }

  Vector3D column(int c) const { return Vector3D(m[0][c], m[1][c], m[2][c]); }

  double m[3][3];
};

}  // namespace ZerivBase
