/*
 * Checks the 3x3 rotation matrix, its vector type and the symmetric eigenvalue solver against
 * results worked out independently. Rotations are compared entry by entry or through the angles
 * read back, and eigenpairs are multiplied out against the input matrix. Degenerate input is
 * covered too: directions too short to normalise, a NaN, sizes the solver refuses, and ties in the
 * ordering.
 */
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "algorithms/basic/EigenJacobi.h"
#include "algorithms/basic/RotationMatrix3.h"
#include "zeriv_utils/diagnostics.h"

namespace {

using namespace ZerivBase;

constexpr double deg = M_PI / 180.0;

TEST(RotationMatrix3, EulerAnglesRoundTrip) {
  // Pitch stays short of 90 degrees either way, where yaw and roll would turn about the same axis
  // and could not be told apart.
  struct Case {
    double yaw, pitch, roll;
  } cases[] = {{0, 0, 0}, {30, 0, 0}, {-170, 45, 10}, {90, -89, 179}, {179.5, 10, -120}};
  for (const Case& c : cases) {
    RotationMatrix3 m;
    m.setRotation(c.yaw * deg, c.pitch * deg, c.roll * deg);
    const EulerAngles a = m.toEulerAngles();
    EXPECT_NEAR(a.yaw / deg, c.yaw, 1e-9) << c.yaw << " " << c.pitch << " " << c.roll;
    EXPECT_NEAR(a.pitch / deg, c.pitch, 1e-9);
    EXPECT_NEAR(a.roll / deg, c.roll, 1e-9);
  }
}

TEST(RotationMatrix3, SetRotationComposesAxisRotations) {
  // Rz(-yaw) . Ry(-pitch) . Rx(roll), written out from the three axis rotations.
  const double y = 0.3, p = -0.4, r = 1.1;
  RotationMatrix3 rz, ry, rx, m;
  rz.setAxisAngle(Vector3D(0, 0, 1), y);  // setAxisAngle turns by minus its angle
  ry.setAxisAngle(Vector3D(0, 1, 0), p);
  // Roll enters the product with a plus sign, so it is negated here to cancel setAxisAngle's own
  // minus.
  rx.setAxisAngle(Vector3D(1, 0, 0), -r);
  const RotationMatrix3 composed = rz.multiply(ry).multiply(rx);
  m.setRotation(y, p, r);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], composed.m[i][j], 1e-12) << i << j;
}

TEST(RotationMatrix3, AxisAngleTurnsByMinusTheAngle) {
  RotationMatrix3 m;
  m.setAxisAngle(Vector3D(0, 0, 2), -M_PI / 2);  // +90 degrees about z
  // (1, 0, 0) goes to (0, 1, 0).
  EXPECT_NEAR(m.m[0][0], 0, 1e-12);
  // Column 0 is the image of (1, 0, 0); the axis of length 2 must not scale it.
  EXPECT_NEAR(m.m[1][0], 1, 1e-12);
  EXPECT_NEAR(m.m[2][0], 0, 1e-12);

  // m still holds the quarter turn, so the call has to overwrite it with the identity.
  m.setAxisAngle(Vector3D(1e-4, 0, 1e-4), 1.0);  // too short to normalise: no direction
  RotationMatrix3 identity;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m.m[i][j], identity.m[i][j]);
}

TEST(Vector3D, NormalizeKeepsVectorsWithoutDirection) {
  Vector3D tiny(1e-4, 0, 0);
  EXPECT_FALSE(tiny.normalize());
  EXPECT_EQ(tiny.x, 1e-4);
  // NaN fails every ordered comparison, so a plain "shorter than the limit" test would let it
  // through.
  Vector3D nan(NAN, 0, 0);
  EXPECT_FALSE(nan.normalize());
  Vector3D v(3, 0, 4);
  EXPECT_TRUE(v.normalize());
  EXPECT_DOUBLE_EQ(v.x, 0.6);
  EXPECT_DOUBLE_EQ(v.z, 0.8);
}

TEST(SymmetricEigenJacobi, DiagonalMatrixNeedsNoSweep) {
  double a[3][3] = {{2, 0, 0}, {0, 5, 0}, {0, 0, -1}};
  double v[3][3], d[3];
  int order[3];
  // Both counters are written even when there is nothing to do: sweeps comes back as the number
  // done, not the 100 passed in.
  int sweeps = 100, rotations = -1;
  double eps = 1e-16;
  ASSERT_TRUE(symmetricEigenJacobi(3, a, v, d, order, sweeps, rotations, eps));
  EXPECT_EQ(sweeps, 0);
  EXPECT_EQ(rotations, 0);
  EXPECT_EQ(d[0], 2);
  EXPECT_EQ(d[1], 5);
  EXPECT_EQ(d[2], -1);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(v[i][j], i == j ? 1.0 : 0.0);
  // d keeps the order of the diagonal, and order ranks it: 5 at index 1, then 2 at index 0, then
  // -1 at index 2.
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[1], 0);
  EXPECT_EQ(order[2], 2);
}

TEST(SymmetricEigenJacobi, RowsAreEigenvectors) {
  const double m[3][3] = {{4, 1, -2}, {1, 2, 0.5}, {-2, 0.5, 3}};
  // The solver gets a copy, so m is intact for the eigenpair check.
  double a[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i][j] = m[i][j];
  double v[3][3], d[3];
  int order[3];
  int sweeps = 100, rotations = 0;
  double eps = 1e-16;
  ASSERT_TRUE(symmetricEigenJacobi(3, a, v, d, order, sweeps, rotations, eps));
  EXPECT_GT(rotations, 0);
  EXPECT_LT(eps, 1e-20);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) {
      double mv = 0;
      for (int j = 0; j < 3; ++j) mv += m[i][j] * v[k][j];
      EXPECT_NEAR(mv, d[k] * v[k][i], 1e-10) << "eigenpair " << k;
    }
  EXPECT_GE(d[order[0]], d[order[1]]);
  EXPECT_GE(d[order[1]], d[order[2]]);
}

TEST(SymmetricEigenJacobi, BadSizeIsReportedNotRun) {
  std::ostringstream log;
  std::ostream* old = zeriv_utils::setDiagnosticStream(&log);
  double a[3][3] = {}, v[3][3], d[3];
  int order[3], sweeps = 100, rotations = 0;
  double eps = 1e-16;
  EXPECT_FALSE(symmetricEigenJacobi(0, a, v, d, order, sweeps, rotations, eps));
  EXPECT_FALSE(symmetricEigenJacobi(4, a, v, d, order, sweeps, rotations, eps));
  // Restored before log goes out of scope, or the diagnostics would keep a dangling pointer. The
  // checks above use EXPECT, which does not return early and skip this.
  zeriv_utils::setDiagnosticStream(old);
  EXPECT_NE(log.str().find("In jacobi(), size of matrix = 0"), std::string::npos);
}

// Equal values rank by index: in 1, 5, 5 the two fives give 1 then 2, and index 0 comes last.
TEST(SortIndicesDescending, TiesKeepAscendingIndices) {
  struct Case {
    double values[3];
    int expected[3];
  } cases[] = {
      {{1, 2, 3}, {2, 1, 0}},
      {{3, 3, 1}, {0, 1, 2}},
      {{1, 5, 5}, {1, 2, 0}},
      {{2, 2, 2}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    int order[3];
    sortIndicesDescending(3, c.values, order);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(order[i], c.expected[i]) << c.values[0] << c.values[1] << c.values[2];
  }
}

}  // namespace
