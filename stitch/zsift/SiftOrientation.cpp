// Orientation histogram and descriptor of the detector's key points.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "stitch/zsift/Float4.h"
#include "stitch/zsift/SiftDetector.h"

namespace zsift {

namespace {
constexpr int kBins = 36;
constexpr int kSmoothPasses = 6;
constexpr float kPeakRatio = 0.8f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr int kGridSide = 6;
constexpr int kBatch = 32;

// floor for the small values of the cell and bin coordinates, without the general library
// sequence. -0 gives +0 where floor gives -0; the weights then differ only in the sign of a
// zero, which adds nothing to a bin.
inline Float4 floorSmall4(Float4 x) {
  const Float4 t = __builtin_convertvector(__builtin_convertvector(x, Int4), Float4);
  return select4(t > x, t - splat4(1.f), t);
}

// Narrows [lo, hi] to the offsets dx whose cell coordinate slope dx + offset can fall inside
// the grid (-0.9999 .. 3.9999). The bounds carry a margin far wider than float rounding, so
// the exact test per sample still decides and no sample inside is lost.
void narrowToGrid(int& lo, int& hi, float slope, double offset) {
  constexpr double kLow = -0.9999 - 1e-3, kHigh = 3.9999 + 1e-3;
  if (slope == 0.f) {
    if (!(offset > kLow && offset < kHigh)) hi = lo - 1;
    return;
  }
  double a = (kLow - offset) / slope;
  double b = (kHigh - offset) / slope;
  if (a > b) std::swap(a, b);
  if (a > hi || b < lo) {
    hi = lo - 1;
    return;
  }
  lo = std::max(lo, static_cast<int>(std::floor(std::max(a, static_cast<double>(lo)))));
  hi = std::min(hi, static_cast<int>(std::ceil(std::min(b, static_cast<double>(hi)))));
}
}  // namespace

void SiftDetector::SmoothHistogram(float* hist, int length) {
  float prev = hist[length - 1];
  const float first = hist[0];
  for (int i = 0; i < length; ++i) {
    const float cur = hist[i];
    const float next = i + 1 < length ? hist[i + 1] : first;
    hist[i] = (prev + cur + next) / 3.f;
    prev = cur;
  }
}

SiftFeature* SiftDetector::AssignOrientations(const SiftImage& mag, const SiftImage& ori,
                                              int f, float sigma, float y, float x,
                                              SiftFeature* list) {
  const int yi = static_cast<int>(y + 0.5f);
  const int xi = static_cast<int>(x + 0.5f);
  const int radius = static_cast<int>(sigma * 1.5f * 3.0f);
  const float q = -1.f / (4.5f * sigma * sigma);
  const float limit = static_cast<float>(radius * radius) + 0.5f;
  float hist[kBins] = {};
  for (int r = yi - radius; r <= yi + radius; ++r) {
    if (r < 0 || r >= mag.rows - 2) continue;
    const float* m = mag.row(r);
    const float* o = ori.row(r);
    for (int c = xi - radius; c <= xi + radius; ++c) {
      if (c < 0 || c >= mag.cols - 2) continue;
      if (!(m[c] > 0.f)) continue;
      const float dy = static_cast<float>(r) - y;
      const float dx = static_cast<float>(c) - x;
      const float d2 = dx * dx + dy * dy;
      if (!(d2 < limit)) continue;
      const float w = std::exp(d2 * q);
      int bin = static_cast<int>(o[c] * 5.729578f + 18.00573f);
      if (bin == kBins)
        bin = kBins - 1;
      else if (bin > kBins || bin < 0)
        bin = 0;
      hist[bin] += w * m[c];
    }
  }
  for (int i = 0; i < kSmoothPasses; ++i) SmoothHistogram(hist, kBins);
  float hmax = hist[0];
  for (int i = 1; i < kBins; ++i) hmax = std::fmax(hmax, hist[i]);
  const float threshold = kPeakRatio * hmax;
  for (int j = 0; j < kBins; ++j) {
    const float p = hist[j == 0 ? kBins - 1 : j - 1];
    const float n = hist[j == kBins - 1 ? 0 : j + 1];
    const float h = hist[j];
    if (!(h > p && h > n && h >= threshold)) continue;
    const float offset = 0.5f * (p - n) / (p + n - 2.f * h);
    const float theta = (static_cast<float>(j) + offset) * 0.17453294f - 3.0543263f;
    if (SiftFeature* record = NewFeature(mag, ori, f, sigma, y, x, theta, list)) list = record;
  }
  return list;
}

SiftFeature* SiftDetector::NewFeature(const SiftImage& mag, const SiftImage& ori, int f,
                                      float sigma, float y, float x, float theta,
                                      SiftFeature* list) {
  SiftFeature* record = TakeRecord();
  record->row = static_cast<float>(f) * y;
  record->col = static_cast<float>(f) * x;
  record->scale = static_cast<float>(f) * sigma;
  record->orientation = theta;
  record->next = list;
  if (!ComputeDescriptor(*record, mag, ori, sigma, y, x)) {
    ReturnRecord(record);
    return nullptr;
  }
  return record;
}

bool SiftDetector::ComputeDescriptor(SiftFeature& feature, const SiftImage& mag,
                                     const SiftImage& ori, float sigma, float y, float x) {
  float* desc = feature.descriptor;
  // The 4 x 4 cells with a ring of cells around them that catches the spill of samples at the
  // edge, so that no sample needs a bounds test; the ring is dropped at the end.
  float grid[kGridSide * kGridSide * 8] = {};
  struct {
    float mag[kBatch], ori[kBatch], bu[kBatch], bv[kBatch], weight[kBatch];
  } batch;
  const float inv = 1.f / (3.f * sigma);
  const int rd = static_cast<int>(3.f * sigma * 1.4142137f * 5.f * 0.5f + 0.5f);
  const int yi = static_cast<int>(y + 0.5f);
  const int xi = static_cast<int>(x + 0.5f);
  const float fy = y - static_cast<float>(yi);
  const float fx = x - static_cast<float>(xi);
  const float theta = feature.orientation;
  const float sn = std::sin(theta) * inv;
  const float cs = std::cos(theta) * inv;
  const float fyInv = fy * inv;
  const float fxInv = fx * inv;
  for (int dy = -rd; dy <= rd; ++dy) {
    const int r = yi + dy;
    if (r < 0 || r >= mag.rows) continue;
    const float dyCs = dy * cs;
    const float dySn = dy * sn;
    int lo = std::max(-rd, -xi);
    int hi = std::min(rd, mag.cols - 1 - xi);
    narrowToGrid(lo, hi, sn, static_cast<double>(dyCs) - fyInv + 1.5);
    narrowToGrid(lo, hi, cs, -static_cast<double>(dySn) - fxInv + 1.5);
    const float* magRow = mag.row(r) + xi;
    const float* oriRow = ori.row(r) + xi;
    // The row's samples in batches: first the ones inside the grid, then their Gaussian
    // weights in a loop of their own (the library call would otherwise force every value
    // of the sample loop out of registers), then their additions in column order.
    for (int from = lo; from <= hi;) {
      int taken = 0;
      // Four columns at a time, kept in column order. Without gradient a sample adds only
      // zeros. Loads past hi stay inside the image's rows or its spare room.
      for (; from <= hi && taken <= kBatch - 4; from += 4) {
        const Float4 dx = {static_cast<float>(from), static_cast<float>(from + 1),
                           static_cast<float>(from + 2), static_cast<float>(from + 3)};
        const Float4 u = dx * splat4(sn) + splat4(dyCs) - splat4(fyInv);
        const Float4 v = dx * splat4(cs) - splat4(dySn) - splat4(fxInv);
        const Float4 bu = u + splat4(1.5f);
        const Float4 bv = v + splat4(1.5f);
        const Float4 mags = load4(magRow + from);
        const Float4 oris = load4(oriRow + from);
        Int4 keep = (mags != 0.f) & (bu > -0.9999f) & (bu < 3.9999f) & (bv > -0.9999f) &
                    (bv < 3.9999f);
        if (hi - from < 3) keep &= Int4{0, 1, 2, 3} <= hi - from;
        // Scaling by 1/8 is exact, as the division by 8 is.
        const Float4 weight = -(u * u + v * v) * splat4(0.125f);
        for (int bits = laneBits(keep); bits; bits &= bits - 1) {
          const int k = __builtin_ctz(bits);
          batch.mag[taken] = mags[k];
          batch.ori[taken] = oris[k];
          batch.bu[taken] = bu[k];
          batch.bv[taken] = bv[k];
          batch.weight[taken] = weight[k];
          ++taken;
        }
      }
      // The Gaussian weights in a loop of their own: the library call would otherwise force
      // every value of the sample loop out of registers.
      for (int k = 0; k < taken; ++k) batch.weight[k] = std::exp(batch.weight[k]);
      // Padding to whole vectors: inside the grid, never added.
      for (int k = taken; k % 4; ++k)
        batch.mag[k] = batch.ori[k] = batch.bu[k] = batch.bv[k] = batch.weight[k] = 0.f;
      // Bins and weights of four samples at once, then their additions in column order.
      for (int k0 = 0; k0 < taken; k0 += 4) {
        const Float4 mag4 = load4(batch.mag + k0);
        const Float4 ori4 = load4(batch.ori + k0);
        const Float4 bu = load4(batch.bu + k0);
        const Float4 bv = load4(batch.bv + k0);
        const Float4 m = load4(batch.weight + k0) * mag4;
        Float4 a = ori4 - splat4(theta);
        for (Int4 over; laneBits(over = a > kTwoPi);) a = select4(over, a - splat4(kTwoPi), a);
        for (Int4 under; laneBits(under = a < 0.f);) a = select4(under, a + splat4(kTwoPi), a);
        const Float4 ob = a * splat4(4.f) / splat4(kPi);
        const Float4 fu = floorSmall4(bu), du = bu - fu;
        const Float4 fv = floorSmall4(bv), dv = bv - fv;
        const Float4 fo = floorSmall4(ob), dob = ob - fo;
        // fo is 0 to 8: its remainder by 8 is its low three bits.
        const Int4 io = __builtin_convertvector(fo, Int4);
        const Int4 o0 = io & 7;
        const Int4 o1 = (io + 1) & 7;
        const Int4 cells = ((__builtin_convertvector(fu, Int4) + 1) * kGridSide +
                            __builtin_convertvector(fv, Int4) + 1) * 8;
        const Float4 one = splat4(1.f);
        const Float4 wo0 = one - dob;
        const Float4 wu0 = m * (one - du);
        const Float4 wu1 = m * du;
        const Float4 w00 = wu0 * (one - dv), w01 = wu0 * dv;
        const Float4 w10 = wu1 * (one - dv), w11 = wu1 * dv;
        const Float4 a00 = w00 * wo0, a01 = w00 * dob, a10 = w01 * wo0, a11 = w01 * dob;
        const Float4 b00 = w10 * wo0, b01 = w10 * dob, b10 = w11 * wo0, b11 = w11 * dob;
        const int lanes = std::min(4, taken - k0);
        for (int j = 0; j < lanes; ++j) {
          // Each sample adds to a bin at most once, so the order of its own additions is free.
          float* cell = grid + cells[j];
          cell[o0[j]] += a00[j];
          cell[o1[j]] += a01[j];
          cell[8 + o0[j]] += a10[j];
          cell[8 + o1[j]] += a11[j];
          cell[kGridSide * 8 + o0[j]] += b00[j];
          cell[kGridSide * 8 + o1[j]] += b01[j];
          cell[kGridSide * 8 + 8 + o0[j]] += b10[j];
          cell[kGridSide * 8 + 8 + o1[j]] += b11[j];
        }
      }
    }
  }
  for (int cu = 0; cu < 4; ++cu)
    for (int cv = 0; cv < 4; ++cv)
      std::memcpy(desc + (cu * 4 + cv) * 8, grid + ((cu + 1) * kGridSide + cv + 1) * 8,
                  8 * sizeof(float));
  float s = 0.f;
  for (int i = 0; i < SiftFeature::kDescriptorLength; ++i) s += desc[i] * desc[i];
  // Without any gradient the normalisation would give NaN and poison the matcher's tree.
  if (!(s > 0.f) || !std::isfinite(s)) return false;
  const float clip = 0.2f * std::sqrt(s);
  for (int i = 0; i < SiftFeature::kDescriptorLength; ++i) {
    if (desc[i] > clip) {
      s += clip * clip - desc[i] * desc[i];
      desc[i] = clip;
    }
  }
  const float scale = 1.f / std::sqrt(s);
  for (int i = 0; i < SiftFeature::kDescriptorLength; ++i) desc[i] *= scale;
  return true;
}

}  // namespace zsift
