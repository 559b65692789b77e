#include "vigra_ext/interpolators/RgbRowSampler.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vigra_ext {

namespace {

std::atomic<bool>& enabledFlag() {
  static std::atomic<bool> flag{true};
  return flag;
}

#if defined(__x86_64__)

bool processorHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Without FMA in the target, no product and sum are fused: the results stay those of the
// SSE road.
#define VIGRA_EXT_AVX2 __attribute__((target("avx2")))

// Where the taps of a group of eight positions lie: rows `stride` bytes apart from one base
// (an image in memory), read with 32-bit offsets.
template <int half, int pixelBytes>
struct StridedTaps {
  const int* base;
  __m256i stride;
  __m256i first;
  __m256i rowStart;
  __m256i mask;

  VIGRA_EXT_AVX2 explicit StridedTaps(const RgbRows& rows)
      : base(reinterpret_cast<const int*>(rows.base)),
        stride(_mm256_set1_epi32(static_cast<int>(rows.stride))),
        first(_mm256_setzero_si256()),
        rowStart(_mm256_setzero_si256()),
        mask(_mm256_setzero_si256()) {}
  // The rows a tap window may reach.
  static double lowestRow(const RgbRows&) { return half; }
  static double rowLimit(const RgbRows& rows) { return rows.height - half; }
  static const unsigned char* rowAt(const RgbRows& rows, std::ptrdiff_t r) { return rows.base + r * rows.stride; }

  VIGRA_EXT_AVX2 void group(__m256i ix, __m256i iy, __m256i lanes) {
    mask = lanes;
    first = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(iy, _mm256_set1_epi32(half - 1)), stride),
                             _mm256_mullo_epi32(_mm256_sub_epi32(ix, _mm256_set1_epi32(half - 1)),
                                                _mm256_set1_epi32(pixelBytes)));
  }
  VIGRA_EXT_AVX2 void row(int j) {
    rowStart = _mm256_add_epi32(first, _mm256_mullo_epi32(_mm256_set1_epi32(j), stride));
  }
  // The 32-bit words `bytes` past each lane's tap of the current row (0 for lanes off).
  VIGRA_EXT_AVX2 __m256i words(int bytes) const {
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base,
                                       _mm256_add_epi32(rowStart, _mm256_set1_epi32(bytes)), mask, 1);
  }
};

// The same for rows that lie apart (a disk-backed image's pinned rows): each lane's row
// comes from the table, and the taps are read at full addresses.
template <int half, int pixelBytes>
struct TabledTaps {
  const long long* table;
  __m256i firstRow;
  __m256i rowIndex;
  __m256i column[2];  // byte offsets of each half's first tap in its row
  __m256i address[2];
  __m256i mask64[2];
  __m128i mask32[2];

  VIGRA_EXT_AVX2 explicit TabledTaps(const RgbRows& rows)
      : table(reinterpret_cast<const long long*>(rows.table)),
        firstRow(_mm256_set1_epi32(rows.first)),
        rowIndex(_mm256_setzero_si256()),
        column{_mm256_setzero_si256(), _mm256_setzero_si256()},
        address{_mm256_setzero_si256(), _mm256_setzero_si256()},
        mask64{_mm256_setzero_si256(), _mm256_setzero_si256()},
        mask32{_mm_setzero_si128(), _mm_setzero_si128()} {}
  // Rows outside the table are left to the caller like those outside the image.
  static double lowestRow(const RgbRows& rows) { return std::max(half, rows.first + half - 1); }
  static double rowLimit(const RgbRows& rows) {
    return std::min(rows.height - half, rows.first + rows.count - half);
  }
  static const unsigned char* rowAt(const RgbRows& rows, std::ptrdiff_t r) { return rows.table[r - rows.first]; }

  VIGRA_EXT_AVX2 void group(__m256i ix, __m256i iy, __m256i lanes) {
    rowIndex = _mm256_sub_epi32(_mm256_sub_epi32(iy, _mm256_set1_epi32(half - 1)), firstRow);
    const __m256i bytes = _mm256_mullo_epi32(_mm256_sub_epi32(ix, _mm256_set1_epi32(half - 1)),
                                             _mm256_set1_epi32(pixelBytes));
    column[0] = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(bytes));
    column[1] = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(bytes, 1));
    mask32[0] = _mm256_castsi256_si128(lanes);
    mask32[1] = _mm256_extracti128_si256(lanes, 1);
    mask64[0] = _mm256_cvtepi32_epi64(mask32[0]);
    mask64[1] = _mm256_cvtepi32_epi64(mask32[1]);
  }
  VIGRA_EXT_AVX2 void row(int j) {
    const __m256i r = _mm256_add_epi32(rowIndex, _mm256_set1_epi32(j));
    const __m128i halves[2] = {_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1)};
    for (int h = 0; h < 2; ++h) {
      const __m256i start = _mm256_mask_i32gather_epi64(_mm256_setzero_si256(), table, halves[h], mask64[h], 8);
      address[h] = _mm256_add_epi64(start, column[h]);
    }
  }
  VIGRA_EXT_AVX2 __m256i words(int bytes) const {
    const __m256i extra = _mm256_set1_epi64x(bytes);
    __m128i w[2];
    for (int h = 0; h < 2; ++h)
      w[h] = _mm256_mask_i64gather_epi32(_mm_setzero_si128(), static_cast<const int*>(nullptr),
                                         _mm256_add_epi64(address[h], extra), mask32[h], 1);
    return _mm256_set_m128i(w[1], w[0]);
  }
};

// The red, green and blue values of one tap of eight positions, `bytes` into the current
// row (lanes off give 0). An 8-bit pixel is read as a 32-bit word, a 16-bit one as two; the
// bytes past the pixel belong to the next pixel of the row.
template <class C>
struct TapReader;

template <>
struct TapReader<unsigned char> {
  template <class Taps>
  VIGRA_EXT_AVX2 static void read(const Taps& taps, int bytes, __m256& r, __m256& g, __m256& b) {
    const __m256i w = taps.words(bytes);
    const __m256i low = _mm256_set1_epi32(0xff);
    r = _mm256_cvtepi32_ps(_mm256_and_si256(w, low));
    g = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(w, 8), low));
    b = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(w, 16), low));
  }
};

template <>
struct TapReader<unsigned short> {
  template <class Taps>
  VIGRA_EXT_AVX2 static void read(const Taps& taps, int bytes, __m256& r, __m256& g, __m256& b) {
    const __m256i rg = taps.words(bytes);
    const __m256i bx = taps.words(bytes + 4);
    const __m256i low = _mm256_set1_epi32(0xffff);
    r = _mm256_cvtepi32_ps(_mm256_and_si256(rg, low));
    g = _mm256_cvtepi32_ps(_mm256_srli_epi32(rg, 16));
    b = _mm256_cvtepi32_ps(_mm256_and_si256(bx, low));
  }
};

// FloatSums' rule: limited to the range (not a number gives 0), then halves up by truncation.
VIGRA_EXT_AVX2 inline __m256i toChannel(__m256 s, float top) {
  __m256 v = _mm256_max_ps(s, _mm256_setzero_ps());
  v = _mm256_min_ps(v, _mm256_set1_ps(top));
  return _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
}

// Eight doubles rounded to eight floats, a's lanes first.
VIGRA_EXT_AVX2 inline __m256 narrow(__m256d a, __m256d b) {
  return _mm256_set_m128(_mm256_cvtpd_ps(b), _mm256_cvtpd_ps(a));
}

// How many groups of eight ahead the source rows are asked for.
constexpr std::size_t kPrefetchGroups = 2;

template <class Kernel, class C, template <int, int> class TapsOf>
VIGRA_EXT_AVX2 void sampleAvx2(const RgbRows& rows, const double* sx, const double* sy,
                               const unsigned char* mapped, std::size_t n, vigra::RGBValue<C>* out,
                               unsigned char* done) {
  constexpr int size = Kernel::size;
  constexpr int half = size / 2;
  constexpr int pixelBytes = 3 * static_cast<int>(sizeof(C));
  static_assert(sizeof(vigra::RGBValue<C>) == pixelBytes, "RGB pixels are three packed channels");
  constexpr float top = static_cast<float>(static_cast<C>(~C(0)));
  using Taps = TapsOf<half, pixelBytes>;
  Taps taps(rows);
  // Taps wholly inside, and short of the last column so that the wide reads stay in the row.
  const double lowestRow = Taps::lowestRow(rows);
  const double rowLimit = Taps::rowLimit(rows);
  const __m256d low = _mm256_set1_pd(half);
  const __m256d highX = _mm256_set1_pd(rows.width - half - 1);
  const __m256d lowY = _mm256_set1_pd(lowestRow);
  const __m256d highY = _mm256_set1_pd(rowLimit);
  const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  // The source rows under position k, asked for ahead of use: a rotated row of the panorama
  // crosses source rows at a slant, which the processor's own prefetching does not foresee.
  const auto prefetch = [&](std::size_t k) {
    if (k >= n || !mapped[k]) return;
    const double x = sx[k];
    const double y = sy[k];
    if (!(x >= half && x < rows.width - half && y > lowestRow && y < rowLimit)) return;
    const std::ptrdiff_t firstTapRow = static_cast<std::ptrdiff_t>(y) - (half - 1);
    const std::ptrdiff_t column = (static_cast<std::ptrdiff_t>(x) - (half - 1)) * pixelBytes;
    for (int j = 0; j < size; ++j)
      _mm_prefetch(reinterpret_cast<const char*>(Taps::rowAt(rows, firstTapRow + j) + column), _MM_HINT_T0);
  };

  for (std::size_t i0 = 0; i0 < n; i0 += 8) {
    const std::size_t m = std::min<std::size_t>(8, n - i0);
    prefetch(i0 + kPrefetchGroups * 8);
    prefetch(i0 + kPrefetchGroups * 8 + 7);
    // The positions of the group; a short tail and unmapped lanes get -1, which is outside.
    __m256d px[2];
    __m256d py[2];
    int usable;
    if (m == 8) {
      for (int h = 0; h < 2; ++h) {
        px[h] = _mm256_loadu_pd(sx + i0 + 4 * h);
        py[h] = _mm256_loadu_pd(sy + i0 + 4 * h);
      }
      std::uint64_t flags;
      std::memcpy(&flags, mapped + i0, 8);
      const __m256i m32 = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(flags)));
      usable = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(m32, _mm256_setzero_si256())));
    } else {
      alignas(32) double x[8];
      alignas(32) double y[8];
      for (std::size_t k = 0; k < 8; ++k) {
        const bool use = k < m && mapped[i0 + k];
        x[k] = use ? sx[i0 + k] : -1.0;
        y[k] = use ? sy[i0 + k] : -1.0;
      }
      for (int h = 0; h < 2; ++h) {
        px[h] = _mm256_load_pd(x + 4 * h);
        py[h] = _mm256_load_pd(y + 4 * h);
      }
      usable = 0xff;
    }
    __m256d fx[2];
    __m256d fy[2];
    __m256d dx[2];
    __m256d dy[2];
    int lanes = 0;
    for (int h = 0; h < 2; ++h) {
      fx[h] = _mm256_floor_pd(px[h]);
      fy[h] = _mm256_floor_pd(py[h]);
      // Ordered comparisons: a position that is not a number is never inside.
      const __m256d inside = _mm256_and_pd(
          _mm256_and_pd(_mm256_cmp_pd(fx[h], low, _CMP_GT_OQ), _mm256_cmp_pd(fx[h], highX, _CMP_LT_OQ)),
          _mm256_and_pd(_mm256_cmp_pd(fy[h], lowY, _CMP_GT_OQ), _mm256_cmp_pd(fy[h], highY, _CMP_LT_OQ)));
      lanes |= _mm256_movemask_pd(inside) << (4 * h);
      // Fractions in double, as the scalar road takes them.
      dx[h] = _mm256_sub_pd(px[h], fx[h]);
      dy[h] = _mm256_sub_pd(py[h], fy[h]);
    }
    lanes &= usable;
    if (lanes == 0) {
      std::memset(done + i0, 0, m);
      continue;
    }
    const __m256i mask =
        _mm256_cmpgt_epi32(_mm256_and_si256(_mm256_set1_epi32(lanes), bits), _mm256_setzero_si256());
    // Lanes off may hold any value here; the gathers do not read for them.
    const __m256i ix = _mm256_set_m128i(_mm256_cvttpd_epi32(fx[1]), _mm256_cvttpd_epi32(fx[0]));
    const __m256i iy = _mm256_set_m128i(_mm256_cvttpd_epi32(fy[1]), _mm256_cvttpd_epi32(fy[0]));
    taps.group(ix, iy, mask);

    // The kernel's double weights, rounded to float.
    __m256 wx[size];
    __m256 wy[size];
    if constexpr (std::is_same_v<Kernel, interp_bilin>) {
      // 1 - f and f, as interp_bilin has them.
      const __m256d one = _mm256_set1_pd(1.0);
      wx[0] = narrow(_mm256_sub_pd(one, dx[0]), _mm256_sub_pd(one, dx[1]));
      wx[1] = narrow(dx[0], dx[1]);
      wy[0] = narrow(_mm256_sub_pd(one, dy[0]), _mm256_sub_pd(one, dy[1]));
      wy[1] = narrow(dy[0], dy[1]);
    } else {
      alignas(32) double x[8];
      alignas(32) double y[8];
      for (int h = 0; h < 2; ++h) {
        _mm256_store_pd(x + 4 * h, dx[h]);
        _mm256_store_pd(y + 4 * h, dy[h]);
      }
      alignas(32) float wxs[size][8];
      alignas(32) float wys[size][8];
      for (int k = 0; k < 8; ++k) {
        double w[size];
        Kernel::computeWeights(x[k], w);
        for (int t = 0; t < size; ++t) wxs[t][k] = static_cast<float>(w[t]);
        Kernel::computeWeights(y[k], w);
        for (int t = 0; t < size; ++t) wys[t][k] = static_cast<float>(w[t]);
      }
      for (int t = 0; t < size; ++t) {
        wx[t] = _mm256_load_ps(wxs[t]);
        wy[t] = _mm256_load_ps(wys[t]);
      }
    }

    __m256 vr = _mm256_setzero_ps();
    __m256 vg = _mm256_setzero_ps();
    __m256 vb = _mm256_setzero_ps();
    for (int j = 0; j < size; ++j) {
      taps.row(j);
      __m256 sr = _mm256_setzero_ps();
      __m256 sg = _mm256_setzero_ps();
      __m256 sb = _mm256_setzero_ps();
      for (int i = 0; i < size; ++i) {
        __m256 r;
        __m256 g;
        __m256 b;
        TapReader<C>::read(taps, i * pixelBytes, r, g, b);
        const __m256 w = wx[i];
        sr = _mm256_add_ps(sr, _mm256_mul_ps(w, r));
        sg = _mm256_add_ps(sg, _mm256_mul_ps(w, g));
        sb = _mm256_add_ps(sb, _mm256_mul_ps(w, b));
      }
      const __m256 w = wy[j];
      vr = _mm256_add_ps(vr, _mm256_mul_ps(w, sr));
      vg = _mm256_add_ps(vg, _mm256_mul_ps(w, sg));
      vb = _mm256_add_ps(vb, _mm256_mul_ps(w, sb));
    }
    alignas(32) int cr[8];
    alignas(32) int cg[8];
    alignas(32) int cb[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(cr), toChannel(vr, top));
    _mm256_store_si256(reinterpret_cast<__m256i*>(cg), toChannel(vg, top));
    _mm256_store_si256(reinterpret_cast<__m256i*>(cb), toChannel(vb, top));
    for (std::size_t k = 0; k < m; ++k) {
      const bool in = (lanes >> k) & 1;
      done[i0 + k] = in ? 1 : 0;
      if (in) out[i0 + k] = vigra::RGBValue<C>(static_cast<C>(cr[k]), static_cast<C>(cg[k]), static_cast<C>(cb[k]));
    }
  }
}

#undef VIGRA_EXT_AVX2

#endif

}  // namespace

bool rgbRowSamplerActive() {
#if defined(__x86_64__)
  return processorHasAvx2() && enabledFlag().load(std::memory_order_relaxed);
#else
  return false;
#endif
}

void setRgbRowSamplerEnabled(bool enabled) { enabledFlag().store(enabled); }

template <class Kernel, class C>
void sampleRgbRow(const RgbRows& rows, const double* sx, const double* sy,
                  const unsigned char* mapped, std::size_t n, vigra::RGBValue<C>* out,
                  unsigned char* done) {
#if defined(__x86_64__)
  if (rgbRowSamplerActive()) {
    if (rows.table)
      sampleAvx2<Kernel, C, TabledTaps>(rows, sx, sy, mapped, n, out, done);
    else
      sampleAvx2<Kernel, C, StridedTaps>(rows, sx, sy, mapped, n, out, done);
    return;
  }
#else
  (void)rows;
  (void)sx;
  (void)sy;
  (void)mapped;
  (void)out;
#endif
  std::memset(done, 0, n);
}

#define VIGRA_EXT_RGB_ROW_SAMPLER_(K, C)                                                   \
  template void sampleRgbRow<K, C>(const RgbRows&, const double*, const double*,           \
                                   const unsigned char*, std::size_t, vigra::RGBValue<C>*, \
                                   unsigned char*);
VIGRA_EXT_RGB_ROW_SAMPLER_(interp_bilin, unsigned char)
VIGRA_EXT_RGB_ROW_SAMPLER_(interp_bilin, unsigned short)
VIGRA_EXT_RGB_ROW_SAMPLER_(interp_cubic, unsigned char)
VIGRA_EXT_RGB_ROW_SAMPLER_(interp_cubic, unsigned short)
#undef VIGRA_EXT_RGB_ROW_SAMPLER_

}  // namespace vigra_ext
