/*
 * Turns each entry below the diagonal to zero by a rotation that is applied to the right-hand side
 * too, then solves the remaining triangle from the last unknown up to the first.
 */
#include "stitch/matching/solveLinearLeastSquares.h"

#include <cmath>

namespace {
constexpr double kEpsilon = 2.220446049250313e-16;
}

bool solveLinearLeastSquares(double* a, double* b, double* solution, double* residual,
                             int rows, int cols) {
  if (rows < cols || cols <= 0) return false;
  auto at = [a, cols](int r, int c) -> double& { return a[r * cols + c]; };
  for (int j = 0; j < cols; ++j) {
    for (int i = j + 1; i < rows; ++i) {
      const double e = at(i, j);
      if (e == 0.0) continue;
      const double d = at(j, j);
      double c, s, r;
      if (std::fabs(d) >= std::fabs(e) * kEpsilon) {
        // The root takes the sign of d, so c is not negative. For d = 3 and e = 4, r is 5, c is
        // 0.6 and s is -0.8.
        r = (d >= 0.0 ? 1.0 : -1.0) * std::sqrt(d * d + e * e);
        if (r == 0.0) return false;
        c = d / r;
        s = -e / r;
      } else {
        c = 0.0;
        s = 1.0;
        r = -e;
      }
      for (int k = j + 1; k < cols; ++k) {
        const double rj = at(j, k);
        const double ri = at(i, k);
        at(j, k) = c * rj - s * ri;
        at(i, k) = s * rj + c * ri;
      }
      at(j, j) = r;
      at(i, j) = 0.0;
      const double bj = b[j];
      const double bi = b[i];
      b[j] = c * bj - s * bi;
      b[i] = s * bj + c * bi;
    }
  }
  for (int j = cols - 1; j >= 0; --j) {
    // Only an exact zero on the diagonal is reported as singular.
    if (at(j, j) == 0.0) return false;
    double sum = b[j];
    for (int k = j + 1; k < cols; ++k) sum -= at(j, k) * solution[k];
    solution[j] = sum / at(j, j);
  }
  for (int i = 0; i < rows; ++i) residual[i] = i < cols ? 0.0 : b[i];
  return true;
}
