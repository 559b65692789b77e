// A point or offset of two doubles: mask corners, centre shifts, shear.
#pragma once

#include <cmath>

namespace ZerivBase {

// A plain value type: the compound operators do the arithmetic and the free operators build on
// them, so a change to one carries over to the other.
struct DoublePoint {
  double x = 0.0;
  double y = 0.0;

  constexpr DoublePoint() = default;
  constexpr DoublePoint(double px, double py) : x(px), y(py) {}

  constexpr DoublePoint& operator+=(const DoublePoint& o) { x += o.x; y += o.y; return *this; }
  constexpr DoublePoint& operator-=(const DoublePoint& o) { x -= o.x; y -= o.y; return *this; }
  constexpr DoublePoint& operator*=(double f) { x *= f; y *= f; return *this; }
  // No check for zero: the division follows floating-point rules and gives infinity or NaN.
  constexpr DoublePoint& operator/=(double f) { x /= f; y /= f; return *this; }

  // Spares the square root, so it suits comparing distances and constant expressions; length() is
  // not constexpr because std::sqrt is not.
  constexpr double squareLength() const { return x * x + y * y; }
  double length() const { return std::sqrt(squareLength()); }
};

// The left operand is taken by value, so the compound operator changes a copy and the caller's
// point stays as it was.
constexpr DoublePoint operator+(DoublePoint a, const DoublePoint& b) { return a += b; }
constexpr DoublePoint operator-(DoublePoint a, const DoublePoint& b) { return a -= b; }
constexpr DoublePoint operator-(const DoublePoint& a) { return DoublePoint(-a.x, -a.y); }
constexpr DoublePoint operator*(DoublePoint a, double f) { return a *= f; }
constexpr DoublePoint operator*(double f, DoublePoint a) { return a *= f; }
constexpr DoublePoint operator/(DoublePoint a, double f) { return a /= f; }
// Exact comparison without tolerance: results that differ by rounding are unequal, and a point
// holding NaN is unequal even to itself.
constexpr bool operator==(const DoublePoint& a, const DoublePoint& b) { return a.x == b.x && a.y == b.y; }
constexpr bool operator!=(const DoublePoint& a, const DoublePoint& b) { return !(a == b); }

// For (1,2) and (4,6) this is 9 + 16 = 25, the square of the distance 5.
constexpr double squareDistance(const DoublePoint& a, const DoublePoint& b) { return (a - b).squareLength(); }

}  // namespace ZerivBase
