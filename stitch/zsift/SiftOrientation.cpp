// Orientation histogram and descriptor of the detector's key points.
#include <algorithm>
#include <cmath>
#include <cstring>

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
inline float floorSmall(float x) {
  const float t = static_cast<float>(static_cast<int>(x));
  return t > x ? t - 1.f : t;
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
    int dx[kBatch];
    float bu[kBatch], bv[kBatch], weight[kBatch];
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
      for (; from <= hi && taken < kBatch; ++from) {
        const int dx = from;
        // Without gradient a sample adds only zeros.
        if (magRow[dx] == 0.f) continue;
        const float u = dx * sn + dyCs - fyInv;
        const float v = dx * cs - dySn - fxInv;
        const float bu = u + 1.5f;
        const float bv = v + 1.5f;
        if (!(bu > -0.9999f && bu < 3.9999f && bv > -0.9999f && bv < 3.9999f)) continue;
        batch.dx[taken] = dx;
        batch.bu[taken] = bu;
        batch.bv[taken] = bv;
        // Scaling by 1/8 is exact, as the division by 8 is.
        batch.weight[taken] = -(u * u + v * v) * 0.125f;
        ++taken;
      }
      for (int k = 0; k < taken; ++k) batch.weight[k] = std::exp(batch.weight[k]);
      for (int k = 0; k < taken; ++k) {
        const int dx = batch.dx[k];
        const float bu = batch.bu[k];
        const float bv = batch.bv[k];
        const float m = batch.weight[k] * magRow[dx];
        float a = oriRow[dx] - theta;
        while (a > kTwoPi) a -= kTwoPi;
        while (a < 0.f) a += kTwoPi;
        const float ob = a * 4.f / kPi;
        const float fu = floorSmall(bu), du = bu - fu;
        const float fv = floorSmall(bv), dv = bv - fv;
        const float fo = floorSmall(ob), dob = ob - fo;
        const int iu0 = static_cast<int>(fu);
        const int iv0 = static_cast<int>(fv);
        // fo is 0 to 8: its remainder by 8 is its low three bits.
        const int o0 = static_cast<int>(fo) & 7;
        const int o1 = (static_cast<int>(fo) + 1) & 7;
        const float wo0 = 1.f - dob;
        // Each sample adds to a bin at most once, so the order of its own additions is free.
        float* cell = grid + ((iu0 + 1) * kGridSide + iv0 + 1) * 8;
        const float wu0 = m * (1.f - du);
        const float wu1 = m * du;
        const float w00 = wu0 * (1.f - dv), w01 = wu0 * dv;
        const float w10 = wu1 * (1.f - dv), w11 = wu1 * dv;
        cell[o0] += w00 * wo0;
        cell[o1] += w00 * dob;
        cell[8 + o0] += w01 * wo0;
        cell[8 + o1] += w01 * dob;
        cell[kGridSide * 8 + o0] += w10 * wo0;
        cell[kGridSide * 8 + o1] += w10 * dob;
        cell[kGridSide * 8 + 8 + o0] += w11 * wo0;
        cell[kGridSide * 8 + 8 + o1] += w11 * dob;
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
