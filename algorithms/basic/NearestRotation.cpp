/*
 * Turns the search for the closest rotation into an eigenvector problem: nearestRotation builds a
 * symmetric 4 x 4 matrix from m, takes the eigenvector of its largest eigenvalue as a quaternion
 * (w, x, y, z) and expands that into a matrix. The small helpers work on the same row-by-row
 * layout, and angleBetween combines two of them to measure how far two rotations lie apart.
 */
#include "algorithms/basic/NearestRotation.h"

#include <algorithm>
#include <cmath>

namespace ZerivBase {

namespace {

// Eigenvector of the largest eigenvalue of a symmetric 4 x 4 matrix, by Jacobi sweeps.
std::array<double, 4> largestEigenvector(double a[4][4]) {
  double v[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (int sweep = 0; sweep < 50; ++sweep) {
    double off = 0;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) off += a[p][q] * a[p][q];
    if (off < 1e-30) break;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) {
        // Already clear, and theta would divide by zero.
        if (a[p][q] == 0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        // The smaller root of t * t + 2 * theta * t = 1, so a rotation never exceeds 45 degrees.
        const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < 4; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        // The row pass must work on what the column pass wrote: together they form J^T a J, which
        // keeps a symmetric and its eigenvalues unchanged.
        for (int k = 0; k < 4; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 4; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  int best = 0;
  // The eigenvalues stand unsorted on the diagonal, with their eigenvectors in the columns of v.
  // An all-zero matrix keeps column 0, the quaternion of the identity.
  for (int k = 1; k < 4; ++k)
    if (a[k][k] > a[best][best]) best = k;
  return {v[0][best], v[1][best], v[2][best], v[3][best]};
}

}  // namespace

Matrix3 nearestRotation(const Matrix3& m) {
  // Horn's matrix for trace(R^T m): with S = m^T, that of the directions a -> b with S = sum a b^T.
  const double sxx = m[0], sxy = m[3], sxz = m[6];
  const double syx = m[1], syy = m[4], syz = m[7];
  const double szx = m[2], szy = m[5], szz = m[8];
  // For a quarter turn about z, m = {0, -1, 0, 1, 0, 0, 0, 0, 1}, the corners n[0][0] and n[3][3]
  // are 1 and n[0][3] is 2. The largest eigenvalue is 3, its vector (1, 0, 0, 1) / sqrt(2), and
  // the result is m again.
  double n[4][4] = {{sxx + syy + szz, syz - szy, szx - sxz, sxy - syx},
                    {syz - szy, sxx - syy - szz, sxy + syx, szx + sxz},
                    {szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy},
                    {sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz}};
  const std::array<double, 4> q = largestEigenvector(n);
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  const double norm = w * w + x * x + y * y + z * z;
  // Written as a negation so that a NaN norm also ends in the identity.
  if (!(norm > 0)) return identityMatrix3();
  const double s = 2 / norm;
  return {1 - s * (y * y + z * z), s * (x * y - w * z),     s * (x * z + w * y),
          s * (x * y + w * z),     1 - s * (x * x + z * z), s * (y * z - w * x),
          s * (x * z - w * y),     s * (y * z + w * x),     1 - s * (x * x + y * y)};
}

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
  Matrix3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return m;
}

Matrix3 transposed(const Matrix3& a) {
  return {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]};
}

double angleBetween(const Matrix3& a, const Matrix3& b) {
  const Matrix3 r = multiply(transposed(a), b);
  // The trace of a rotation is 1 + 2 cos(angle), so a trace of 1 gives pi / 2. Rounding can carry
  // the cosine past 1, where acos gives NaN.
  return std::acos(std::clamp((r[0] + r[4] + r[8] - 1) / 2, -1.0, 1.0));
}

Matrix3 identityMatrix3() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

}  // namespace ZerivBase
