// Four floats in one vector register for the detector's loops. Each lane does exactly the
// scalar arithmetic in the same order (no fused multiply-add: the build turns contraction
// off), so vector and scalar code give the same bits.
#pragma once

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zsift {

typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));  // lane masks: all bits set or none

inline Float4 load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

// The first n (0..4) lanes only, for row ends.
inline Float4 loadFirst(const float* p, int n) {
  Float4 v = {0.f, 0.f, 0.f, 0.f};
  for (int k = 0; k < n; ++k) v[k] = p[k];
  return v;
}

inline void storeFirst(float* p, Float4 v, int n) {
  for (int k = 0; k < n; ++k) p[k] = v[k];
}

inline Float4 splat4(float x) { return Float4{x, x, x, x}; }

// Lane k of a where lane k of mask is set, else of b.
inline Float4 select4(Int4 mask, Float4 a, Float4 b) {
  return reinterpret_cast<Float4>((reinterpret_cast<Int4>(a) & mask) |
                                  (reinterpret_cast<Int4>(b) & ~mask));
}

inline Float4 sqrt4(Float4 v) {
#if defined(__SSE2__)
  return reinterpret_cast<Float4>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#else
  for (int k = 0; k < 4; ++k) v[k] = std::sqrt(v[k]);
  return v;
#endif
}

// Bit k set when lane k of the mask is set.
inline int laneBits(Int4 mask) {
#if defined(__SSE2__)
  return _mm_movemask_ps(reinterpret_cast<__m128>(mask));
#else
  int bits = 0;
  for (int k = 0; k < 4; ++k) bits |= (mask[k] != 0) << k;
  return bits;
#endif
}

}  // namespace zsift
