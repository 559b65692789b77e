// A direction or point in 3-space, as the straightening of a panorama uses it.
#pragma once

#include <cmath>

namespace ZerivBase {

class Vector3D {
 public:
  Vector3D() = default;
  Vector3D(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

  double length() const { return std::sqrt(x * x + y * y + z * z); }

  // Leaves a vector too short to have a direction (or NaN) unchanged and answers false.
  bool normalize() {
    const double squared = x * x + y * y + z * z;
    if (!(squared >= 1e-7)) return false;
    const double len = std::sqrt(squared);
    x /= len;
    y /= len;
    z /= len;
    return true;
  }
  Vector3D normalized() const {
    Vector3D copy(*this);
    copy.normalize();
    return copy;
  }

  double dot(const Vector3D& o) const { return x * o.x + y * o.y + z * o.z; }
  Vector3D cross(const Vector3D& o) const {
    return Vector3D(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
  }

  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

}  // namespace ZerivBase
