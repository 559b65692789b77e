#include "ui/viewer/ViewMatrix.h"

#include <cmath>

Matrix4f BuildViewMatrix(double yaw, double pitch) {
  // Built in double from the angles each time, so many small turns never drift.
  const double a = yaw * M_PI / 180, b = pitch * M_PI / 180;
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  // Ry(a) = [ca 0 sa; 0 1 0; -sa 0 ca], Rx(b) = [1 0 0; 0 cb -sb; 0 sb cb]; rows of Rx*Ry:
  const double m[3][3] = {{ca, 0, sa}, {sb * sa, cb, -sb * ca}, {-cb * sa, sb, cb * ca}};
  Matrix4f out{};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) out[col * 4 + row] = static_cast<float>(m[row][col]);
  out[15] = 1;
  return out;
}
