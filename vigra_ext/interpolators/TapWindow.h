// Where the taps of a sample position lie: the reach test, the interior test and the
// column wrap shared by the plain and the masked interpolator. H is half the tap count;
// the taps of whole part i are i - H + 1 .. i + H.
#pragma once

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vigra_ext::detail {

// The kernel's weights for fraction f, in the sums' weight type: the kernel computes them in
// double as it always does; a float road rounds each afterwards.
template <class Kernel, class Weight>
inline void kernelWeights(double f, Weight* w) {
  if constexpr (std::is_same<Weight, double>::value) {
    Kernel::computeWeights(f, w);
  } else {
    double d[Kernel::size];
    Kernel::computeWeights(f, d);
    for (int i = 0; i < Kernel::size; ++i) w[i] = static_cast<Weight>(d[i]);
  }
}

// Both ends accepted. Written as a positive test so that a NaN coordinate fails it.
template <int H>
inline bool withinReach(double x, double y, int width, int height) {
  return x >= -H && x <= double(width) + H && y >= -H && y <= double(height) + H;
}

// floor() of a coordinate that passed withinReach, by truncation: the same value, without
// the general floor's range handling.
inline int floorWithinReach(double v) {
  const int t = static_cast<int>(v);
  return t > v ? t - 1 : t;
}

// Stricter than the window needs on the low side (i == H still has its taps inside);
// the border path gives the same result there, so the test is kept as it is.
template <int H>
inline bool isInterior(int ix, int iy, int width, int height) {
  return H < ix && ix < width - H && H < iy && iy < height - H;
}

// Prefetches the first column of each row of the tap window at (x, y), where the window's
// corner lies inside the image; the access decides whether its rows can be prefetched.
template <int H, class Access>
inline void prefetchWindow(const Access& access, double x, double y, int width, int height) {
  if (!(x >= 0.0 && y >= 0.0 && x < double(width) && y < double(height))) return;
  const int c = std::max(0, static_cast<int>(x) - H + 1);
  const int r0 = static_cast<int>(y) - H + 1;
  for (int j = 0; j < 2 * H; ++j) {
    const int r = r0 + j;
    if (r >= 0 && r < height) access.prefetch(r, c);
  }
}

// Brings a tap column of a wrapping image into 0 .. width-1. One step of the width is
// enough for images wider than the window; narrower ones need the full modulo.
inline int wrapColumn(int c, int width) {
  if (c < 0) c += width;
  if (c >= width) c -= width;
  if (c < 0 || c >= width) {
    c %= width;
    if (c < 0) c += width;
  }
  return c;
}

// Weight sums at or below this carry too little of the kernel to give a value.
constexpr double kMinWeight = 0.2;

}  // namespace vigra_ext::detail
