/*
 * Diagonalises a symmetric matrix in place by sweeps of plane rotations, each of which clears one
 * element above the diagonal. The diagonal lives in d from the start, so a serves only for the
 * elements above it, while v collects the rotations and ends with the eigenvectors as rows. A
 * sweep skips elements no larger than the measure left by the sweep before, and the eigenvalues
 * are ranked through an index array without being moved.
 */
#include "algorithms/basic/EigenJacobi.h"

#include <cmath>
#include <cstdio>

#include "zeriv_utils/diagnostics.h"

namespace ZerivBase {

namespace {

double offDiagonalSquares(int n, const double (&a)[3][3]) {
  double sum = 0.0;
  for (int p = 0; p < n - 1; ++p)
    for (int q = p + 1; q < n; ++q) sum += a[p][q] * a[p][q];
  return sum;
}

// The element above the diagonal that pairs i with j.
double& upper(double (&a)[3][3], int i, int j) { return i < j ? a[i][j] : a[j][i]; }

// Needs a[p][q] non-zero, or rho can be 0 and the divisions fail; the caller's strict test against
// a threshold of at least 0 ensures it. With d = (2, 2) and apq = 1, theta is 0, c and s are both
// sqrt(0.5), and d becomes (1, 3).
void rotate(int n, int p, int q, double (&a)[3][3], double (&v)[3][3], double (&d)[3]) {
  const double apq = a[p][q];
  const double theta = (d[p] - d[q]) / 2.0;
  const double rho = std::sqrt(apq * apq + theta * theta);
  const double c = std::sqrt(std::fabs(theta) / (2.0 * rho) + 0.5);
  const double s = theta != 0.0 ? -(theta * apq) / (c * 2.0 * rho * std::fabs(theta)) : c;
  const double dp = d[p], dq = d[q];
  d[p] = c * c * dp + s * s * dq - 2.0 * c * s * apq;
  d[q] = s * s * dp + c * c * dq + 2.0 * c * s * apq;
  // Zero in exact arithmetic; computing it keeps the rounding residue in the convergence measure.
  a[p][q] = (dp - dq) * c * s + apq * (c * c - s * s);
  for (int r = 0; r < n; ++r) {
    if (r == p || r == q) continue;
    double& xp = upper(a, r, p);
    double& xq = upper(a, r, q);
    const double oldP = xp, oldQ = xq;
    xp = c * oldP - s * oldQ;
    xq = s * oldP + c * oldQ;
  }
  for (int k = 0; k < n; ++k) {
    const double vp = v[p][k], vq = v[q][k];
    v[p][k] = c * vp - s * vq;
    v[q][k] = s * vp + c * vq;
  }
}

}  // namespace

bool symmetricEigenJacobi(int n, double (&a)[3][3], double (&v)[3][3], double (&d)[3], int (&order)[3],
                          int& sweeps, int& rotations, double& epsilon) {
  if (n <= 0 || n > 3) {
    ZERIV_ERROR("In jacobi(), size of matrix = " << n);
    return false;
  }
  const int maxSweeps = sweeps;
  double lastSum = offDiagonalSquares(n, a);
  const double mu0 = std::sqrt(lastSum) / n;
  for (int i = 0; i < n; ++i) {
    d[i] = a[i][i];
    for (int k = 0; k < n; ++k) v[i][k] = i == k ? 1.0 : 0.0;
  }
  double threshold = mu0;
  int count = 0;
  int s = 0;
  bool ok = true;
  // A matrix that is already diagonal has mu0 = 0 and skips the sweeps, leaving the counter at 0.
  if (!(mu0 <= mu0 * epsilon)) {
    s = 1;
    while (maxSweeps > 1) {
      for (int p = 0; p < n - 1; ++p)
        for (int q = p + 1; q < n; ++q)
          if (std::fabs(a[p][q]) > threshold) {
            rotate(n, p, q, a, v, d);
            ++count;
          }
      lastSum = offDiagonalSquares(n, a);
      const double mu = std::sqrt(lastSum) / n;
      if (mu > threshold) {
        // Only rounding gets here; stop with what we have rather than end the program.
        char text[160];
        std::snprintf(text, sizeof text, "Offdiagonal sum is increasing muold= %f munow= %f", threshold, mu);
        ZERIV_ERROR(text);
        ok = false;
        break;
      }
      threshold = mu;
      if (mu <= mu0 * epsilon) break;
      // The counter starts at 1, so a maximum of 100 allows 99 sweeps. Running out of them still
      // returns true.
      if (++s >= maxSweeps) break;
    }
  }
  sweeps = s;
  rotations = count;
  // sweeps and epsilon were inputs, so a caller must set both again before another call.
  epsilon = lastSum;
  sortIndicesDescending(n, d, order);
  return ok;
}

void sortIndicesDescending(int n, const double* values, int* order) {
  for (int i = 0; i < n; ++i) order[i] = i;
  int power = 2;
  while (2 * power <= n) power *= 2;
  // Shell sort with gaps one below a power of two, ending at 1. Up to n = 3 only gap 1 occurs, and
  // the strict comparison leaves ties in index order: values 1, 3, 2 give the order 1, 2, 0.
  for (; power >= 2; power /= 2) {
    const int gap = power - 1;
    for (int i = gap; i < n; ++i) {
      const int moving = order[i];
      int j = i;
      for (; j >= gap && values[order[j - gap]] < values[moving]; j -= gap) order[j] = order[j - gap];
      order[j] = moving;
    }
  }
}

}  // namespace ZerivBase
