// atan2 of four lanes at once, bit for bit what the C library's atan2f gives each lane: the
// same argument reduction, polynomial and quadrant steps in float, in the same order, chosen
// per lane by masks. Lanes the vector steps do not cover (NaN, infinities, x exactly 1, and
// quotients so small or large that the library takes a shortcut) are handed to the library.
#pragma once

#include <cmath>
#include <cstdint>

#include "stitch/zsift/Float4.h"

namespace zsift {

namespace atan2_detail {

inline Int4 bitsOf(Float4 v) { return reinterpret_cast<Int4>(v); }
inline Float4 floatsOf(Int4 v) { return reinterpret_cast<Float4>(v); }
inline Float4 select(Int4 mask, Float4 a, Float4 b) { return select4(mask, a, b); }
inline Int4 splatInt(std::int32_t v) { return Int4{v, v, v, v}; }

}  // namespace atan2_detail

inline Float4 atan2Float4(Float4 y, Float4 x) {
  using namespace atan2_detail;
  // Reduction points 0.5, 1, 1.5 and infinity: atan there in two parts.
  constexpr float kHi[4] = {4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f,
                            1.5707962513e+00f};
  constexpr float kLo[4] = {5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f,
                            7.5497894159e-08f};
  constexpr float kA[11] = {3.3333334327e-01f,  -2.0000000298e-01f, 1.4285714924e-01f,
                            -1.1111110449e-01f, 9.0908870101e-02f,  -7.6918758452e-02f,
                            6.6610731184e-02f,  -5.8335702866e-02f, 4.9768779427e-02f,
                            -3.6531571299e-02f, 1.6285819933e-02f};
  constexpr float kPi = 3.1415927410e+00f;
  constexpr float kPiLo = -8.7422776573e-08f;
  constexpr float kHalfPi = 1.5707963705e+00f;

  const Int4 hx = bitsOf(x), hy = bitsOf(y);
  const Int4 ix = hx & splatInt(0x7fffffff), iy = hy & splatInt(0x7fffffff);
  const Int4 yZero = iy == 0;
  const Int4 xZero = ix == 0;
  const Int4 zero = yZero | xZero;

  const Float4 t = floatsOf(bitsOf(y / x) & splatInt(0x7fffffff));
  const Int4 it = bitsOf(t);
  const Int4 k = (iy - ix) >> 23;
  const Int4 rare = (ix >= 0x7f800000) | (iy >= 0x7f800000) | (hx == 0x3f800000) |
                    (~zero & ((k > 60) | (k < -60) | (it < 0x31000000) | (it >= 0x4c000000)));

  // Argument reduction by the range of t; what no range below takes is reduced by -1 / t.
  const Int4 small = it < 0x3ee00000;
  const Int4 id0 = ~small & (it < 0x3f300000);
  const Int4 id1 = ~small & ~id0 & (it < 0x3f980000);
  const Int4 id2 = ~small & ~id0 & ~id1 & (it < 0x401c0000);
  const Float4 one = splat4(1.f);
  Float4 num = select(small, t, splat4(-1.f));
  num = select(id0, splat4(2.f) * t - one, num);
  num = select(id1, t - one, num);
  num = select(id2, t - splat4(1.5f), num);
  Float4 den = select(small, one, t);
  den = select(id0, splat4(2.f) + t, den);
  den = select(id1, t + one, den);
  den = select(id2, one + splat4(1.5f) * t, den);
  const Float4 r = num / den;
  Float4 hi = splat4(kHi[3]), lo = splat4(kLo[3]);
  hi = select(id0, splat4(kHi[0]), hi);
  lo = select(id0, splat4(kLo[0]), lo);
  hi = select(id1, splat4(kHi[1]), hi);
  lo = select(id1, splat4(kLo[1]), lo);
  hi = select(id2, splat4(kHi[2]), hi);
  lo = select(id2, splat4(kLo[2]), lo);

  const Float4 z = r * r;
  const Float4 w = z * z;
  const Float4 s1 =
      z * (splat4(kA[0]) +
           w * (splat4(kA[2]) +
                w * (splat4(kA[4]) +
                     w * (splat4(kA[6]) + w * (splat4(kA[8]) + w * splat4(kA[10]))))));
  const Float4 s2 =
      w * (splat4(kA[1]) +
           w * (splat4(kA[3]) + w * (splat4(kA[5]) + w * (splat4(kA[7]) + w * splat4(kA[9])))));
  const Float4 s = s1 + s2;
  const Float4 a = select(small, r - r * s, hi - ((r * s - lo) - r));

  // Quadrants by the signs of y and x.
  const Int4 yNeg = hy < 0, xNeg = hx < 0;
  Float4 out = select(yNeg, floatsOf(bitsOf(a) ^ splatInt(INT32_MIN)), a);
  out = select(xNeg & ~yNeg, splat4(kPi) - (a - splat4(kPiLo)), out);
  out = select(xNeg & yNeg, (a - splat4(kPiLo)) - splat4(kPi), out);
  // atan2(+-0, x) is +-0 for x > 0 and +-pi for x < 0; atan2(y, +-0) is +-pi/2.
  const Float4 onAxisX = select(xNeg, select(yNeg, splat4(-kPi), splat4(kPi)), y);
  const Float4 onAxisY = select(yNeg, splat4(-kHalfPi), splat4(kHalfPi));
  out = select(yZero, onAxisX, select(xZero, onAxisY, out));

  if (laneBits(rare)) {
    const int bits = laneBits(rare);
    for (int lane = 0; lane < 4; ++lane)
      if (bits & (1 << lane)) out[lane] = std::atan2(y[lane], x[lane]);
  }
  return out;
}

}  // namespace zsift
