// Response curves as tables over normalised values in [0, 1]: building them (EMoR, gamma,
// resampling), making them usable for inversion, and the forward and inverse look-ups that run
// per pixel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace ZerivBase {
namespace Photometric {

using LUT = std::vector<double>;

// 1024 entries: the EMoR mean curve plus params[k] times basis curve k.
void fillEmorResponse(const std::vector<float>& params, LUT& lut);

// Entry i of the table's current length n becomes (i / (n - 1))^gamma.
void fillGammaResponse(double gamma, LUT& lut);

// Linear resampling of src onto the length of dst.
void resampleLut(const LUT& src, LUT& dst);

// Clamps entries above the last one to it and lifts each entry that falls below its
// predecessor, so that the table can be inverted by a binary search. Entry 0 stays.
void makeLutMonotonic(LUT& lut);

// Linear interpolation of the table at v in [0, 1]; above 1 the last entry, below 0 zero.
inline double lookupForward(const LUT& t, double v) {
  if (v > 1.0) return t.back();
  if (!(v >= 0.0)) return v < 0.0 ? 0.0 : v;  // NaN stays NaN rather than index anywhere
  const std::size_t n = t.size();
  const double x = (n - 1) * v;
  const std::size_t k = static_cast<std::size_t>(x);
  const double f = x - k;
  if (k + 1 < n) return t[k + 1] * f + (1 - f) * t[k];
  return t[k];
}

// The normalised input at which a non-decreasing table reaches v.
inline double lookupInverse(const LUT& t, double v) {
  const std::size_t n = t.size();
  if (v >= t.back()) return t.back();
  if (v < t.front()) return 0.0;
  const std::size_t k = static_cast<std::size_t>(std::lower_bound(t.begin(), t.end(), v) - t.begin());
  if (v == 1.0) return 1.0;
  if (k == 0) return 0.0;
  if (t[k] == v) return static_cast<double>(k) / (n - 1);
  return (k - 1 + (v - t[k - 1]) / (t[k] - t[k - 1])) / (n - 1);
}

}  // namespace Photometric
}  // namespace ZerivBase
