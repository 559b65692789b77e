// The rotation nearest to a 3 x 3 matrix (the one that maximises trace(R^T M)), by the
// quaternion of largest eigenvalue of Horn's 4 x 4 matrix: the best rotation between two sets
// of directions, and the mean of several rotations.
#pragma once

#include <array>

namespace ZerivBase {

using Matrix3 = std::array<double, 9>;  // row by row

Matrix3 nearestRotation(const Matrix3& m);

Matrix3 multiply(const Matrix3& a, const Matrix3& b);
Matrix3 transposed(const Matrix3& a);
// The angle of the rotation a^T b, radians.
double angleBetween(const Matrix3& a, const Matrix3& b);
Matrix3 identityMatrix3();

}  // namespace ZerivBase
