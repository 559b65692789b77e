// The detector's separable Gaussian blur. Both passes run along rows with four-float vectors
// and add each output's taps in kernel order, as a scalar loop would.
#include <algorithm>
#include <cstring>

#include "stitch/zsift/Float4.h"
#include "stitch/zsift/SiftDetector.h"

namespace zsift {

namespace {

// Columns of one strip of the vertical pass: its rows stay in the first-level cache.
constexpr int kStripWidth = 64;
// Outputs per step: four vectors in registers share each kernel tap.
constexpr int kBlock = 16;

// out[j] = sum over t of padded[j + t] w[t], t from 0 to n - 1, for j in [j0, j1).
inline void blurSpan(const float* padded, float* out, int j0, int j1, const float* w, int n) {
  int j = j0;
  for (; j + kBlock <= j1; j += kBlock) {
    const float* p = padded + j;
    const Float4 w0 = splat4(w[0]);
    Float4 a0 = load4(p) * w0, a1 = load4(p + 4) * w0;
    Float4 a2 = load4(p + 8) * w0, a3 = load4(p + 12) * w0;
    for (int t = 1; t < n; ++t) {
      const Float4 wt = splat4(w[t]);
      a0 += load4(p + t) * wt;
      a1 += load4(p + t + 4) * wt;
      a2 += load4(p + t + 8) * wt;
      a3 += load4(p + t + 12) * wt;
    }
    store4(out + j, a0);
    store4(out + j + 4, a1);
    store4(out + j + 8, a2);
    store4(out + j + 12, a3);
  }
  for (; j < j1; j += 4) {
    const float* p = padded + j;
    Float4 a = load4(p) * splat4(w[0]);
    for (int t = 1; t < n; ++t) a += load4(p + t) * splat4(w[t]);
    if (j + 4 <= j1)
      store4(out + j, a);
    else
      storeFirst(out + j, a, j1 - j);
  }
}

// One row: padded holds h copies of the first pixel, the row, then copies of the last pixel
// far enough for the last vector's reads. The input is copied first, so out may be in.
void blurRow(const float* in, float* out, int cols, const float* w, int n, float* padded) {
  const int h = (n - 1) / 2;
  std::fill_n(padded, h, in[0]);
  std::memcpy(padded + h, in, sizeof(float) * cols);
  std::fill_n(padded + h + cols, h + 4, in[cols - 1]);
  blurSpan(padded, out, 0, cols, w, n);
}

// out[j] = 0 + sum over t of src[t][j] w[t], in kernel order, for j in [0, width).
inline void blurColumns(const float* const* src, float* out, int width, const float* w, int n) {
  int j = 0;
  for (; j + kBlock <= width; j += kBlock) {
    Float4 a0 = splat4(0.f), a1 = a0, a2 = a0, a3 = a0;
    for (int t = 0; t < n; ++t) {
      const float* s = src[t] + j;
      const Float4 wt = splat4(w[t]);
      a0 += load4(s) * wt;
      a1 += load4(s + 4) * wt;
      a2 += load4(s + 8) * wt;
      a3 += load4(s + 12) * wt;
    }
    store4(out + j, a0);
    store4(out + j + 4, a1);
    store4(out + j + 8, a2);
    store4(out + j + 12, a3);
  }
  for (; j < width; j += 4) {
    const int lanes = std::min(4, width - j);
    Float4 a = splat4(0.f);
    for (int t = 0; t < n; ++t) a += loadFirst(src[t] + j, lanes) * splat4(w[t]);
    storeFirst(out + j, a, lanes);
  }
}

// The vertical pass in place over columns [c0, c0 + width) of img. Rows above the current
// one are already blurred, so their original values wait in a ring of h + 1 saved rows;
// rows below are still original and read from the image.
void blurStrip(SiftImage& img, int c0, int width, const float* w, int n, float* scratch) {
  const int h = (n - 1) / 2;
  const int rows = img.rows;
  const int slots = h + 1;
  float* ring = scratch;
  const float** src = reinterpret_cast<const float**>(ring + slots * kStripWidth);
  for (int r = 0; r < rows; ++r) {
    float* out = img.row(r) + c0;
    float* saved = ring + (r % slots) * kStripWidth;
    std::memcpy(saved, out, sizeof(float) * width);
    for (int t = 0; t < n; ++t) {
      const int q = std::clamp(r + t - h, 0, rows - 1);
      src[t] = q <= r ? ring + (q % slots) * kStripWidth : img.row(q) + c0;
    }
    blurColumns(src, out, width, w, n);
  }
}

}  // namespace

void SiftDetector::GaussianBlur(SiftImage& dst, const SiftImage& src, float sigma) {
  int n = 0;
  const float* w = Kernel(sigma, &n);
  const int h = (n - 1) / 2;
  const int rows = src.rows;
  const int cols = src.cols;
  if (&dst != &src) dst.reshape(rows, cols);
  if (rows <= 0 || cols <= 0) return;
  const std::size_t hBytes = static_cast<std::size_t>(n + cols) * 4 + 36;
  const std::size_t vBytes = static_cast<std::size_t>(h + 1) * kStripWidth * sizeof(float) +
                             static_cast<std::size_t>(n) * sizeof(const float*);
  EnsureScratch(std::max(hBytes, vBytes));

  ChunkCounter hRows(0, rows, 16);
  team_.run([&] {
    float* padded = TakeScratch();
    for (int r0, r1; hRows.next(r0, r1);)
      for (int r = r0; r < r1; ++r) blurRow(src.row(r), dst.row(r), cols, w, n, padded);
    ReturnScratch(padded);
  }, cols >= 12 ? teamFor(rows, cols) : 1);

  const int strips = (cols + kStripWidth - 1) / kStripWidth;
  ChunkCounter vStrips(0, strips, 1);
  team_.run([&] {
    float* scratch = TakeScratch();
    for (int s0, s1; vStrips.next(s0, s1);) {
      const int c0 = s0 * kStripWidth;
      blurStrip(dst, c0, std::min(kStripWidth, cols - c0), w, n, scratch);
    }
    ReturnScratch(scratch);
  }, teamFor(rows, cols));
}

}  // namespace zsift
