#include "kjblend/CoarseDifference.h"

#include "kjblend/RowBands.h"
#include "kjblend/WindowMax.h"

#include <vigra/error.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kjblend {
namespace {

// A quarter of full size: fine enough for a person, coarse enough that texture and a slight
// misalignment of edges weigh little against what one layer shows alone.
constexpr int kTestLevel = 2;
// The first reference is read this many levels above the coarse remainder, so that a thing a
// few times the remainder's scale does not carry it along; the next ones at the remainder's.
constexpr int kReferenceAbove = 2;
constexpr int kRounds = 2;
// A brightness step of a factor g leaves (g - 1) times the texture beyond the coarse difference;
// what lies beyond this share of the old layer's brightness, and a few levels more, is taken
// for something one layer shows alone. Summed over the channels.
constexpr float kRelative = 0.15f;
constexpr float kAbsolute = 12.f;
// Pixels of the test level left out around each one that disagrees: its blurred fringe.
constexpr int kFringe = 2;
// Columns the fringe takes down the plane at once, on each thread.
constexpr int kColumns = 16;
// Weights below this carry no value, as in the hole filling.
constexpr float kNoWeight = 1e-6f;

// The estimate at level `from` expanded down to level `to` (the sizes of d's levels).
const FloatPlane& expandDown(const FloatPlane& coarse, std::size_t from, std::size_t to, const FloatPyramid& d,
                             FloatPyramid& reference, FilterScratch& filters) {
  level(reference, from);  // sized first: growing moves the planes
  const FloatPlane* src = &coarse;
  for (std::size_t k = from; k-- > to;) {
    FloatPlane& up = reference[k];
    up.resize(d[k].width(), d[k].height(), 3);
    expand(*src, up.width(), up.height(), filters,
           [&](int y, const float* e) { std::copy_n(e, up.rowLength(), up.row(y)); });
    src = &up;
  }
  return *src;
}

// value[m] and weight[m] hold premultiplied values and their weights: reduced together up to
// top, then pulled back down to level `down`, where each pixel has its weight's mean and a
// pixel without weight the coarser level's.
void pushPull(FloatPyramid& value, FloatPyramid& weight, std::size_t m, std::size_t top, std::size_t down,
              FilterScratch& filters) {
  for (std::size_t k = m; k < top; ++k) {
    reduce(value[k], value[k + 1], filters);
    reduce(weight[k], weight[k + 1], filters);
  }
  FloatPlane& v = value[top];
  const FloatPlane& wt = weight[top];
  double acc[3] = {0, 0, 0}, sum = 0;
  for (int y = 0; y < v.height(); ++y)
    for (int x = 0; x < v.width(); ++x) {
      for (int c = 0; c < 3; ++c) acc[c] += double(v.row(y)[x * 3 + c]);
      sum += double(wt.row(y)[x]);
    }
  // Nothing agrees anywhere: no brightness step to spread, all the difference follows the seam.
  float mean[3] = {0.f, 0.f, 0.f};
  if (sum > 0)
    for (int c = 0; c < 3; ++c) mean[c] = float(acc[c] / sum);
  const auto normalise = [](float* row, const float* w, int width, const auto& fill) {
    for (int x = 0; x < width; ++x) {
      float* p = row + std::size_t(x) * 3;
      if (w[x] > kNoWeight) {
        for (int c = 0; c < 3; ++c) p[c] = float(double(p[c]) / double(w[x]));
      } else {
        const float* f = fill(x);
        for (int c = 0; c < 3; ++c) p[c] = f[c];
      }
    }
  };
  for (int y = 0; y < v.height(); ++y) normalise(v.row(y), wt.row(y), v.width(), [&](int) { return mean; });
  for (std::size_t k = top; k-- > down;) {
    FloatPlane& fine = value[k];
    const FloatPlane& w = weight[k];
    expand(value[k + 1], fine.width(), fine.height(), filters, [&](int y, const float* coarse) {
      normalise(fine.row(y), w.row(y), fine.width(), [&](int x) { return coarse + std::size_t(x) * 3; });
    });
  }
}

// The planes the estimate keeps, in bytes, over a w x h overlap blended with `levels` bands.
std::vector<std::uint64_t> planeBytes(int w, int h, int levels) {
  std::vector<std::uint64_t> planes;
  const int m = disagreementLevel(levels);
  if (m < 0) return planes;
  std::uint64_t lw = std::uint64_t(std::max(0, w)), lh = std::uint64_t(std::max(0, h));
  for (int k = 0; k < m; ++k) {
    lw = (lw + 1) / 2;
    lh = (lh + 1) / 2;
  }
  const std::uint64_t f = sizeof(float);
  planes.push_back(lw * lh * f);  // brightness
  planes.push_back(lw * lh * f);  // left out
  for (int k = m;; ++k, lw = (lw + 1) / 2, lh = (lh + 1) / 2) {
    planes.push_back(lw * lh * 3 * f);                                // value
    planes.push_back(lw * lh * f);                                    // weight
    if (k < levels + kReferenceAbove) planes.push_back(lw * lh * 3 * f);  // reference
    if (lw < 8 || lh < 8) break;
  }
  return planes;
}

}  // namespace

int disagreementLevel(int levels) { return levels < 2 ? -1 : std::min(kTestLevel, levels - 1); }

void leaveOutDisagreement(FloatPyramid& d, const FloatPyramid& weight, int levels, const FloatPlane& brightness,
                          float sampleLevel, CoarseDifferenceScratch& scratch, FilterScratch& filters) {
  const int at = disagreementLevel(levels);
  // The levels fillHoles made for this overlap; those above may be left from a larger one.
  const std::size_t top = d.empty() ? 0 : std::size_t(maxPyramidLevels(d[0].width(), d[0].height()));
  if (at < 0 || d.size() <= top || top < std::size_t(levels)) return;
  const std::size_t m = std::size_t(at), n = std::size_t(levels);
  vigra_precondition(weight.size() > m && weight[m].width() == d[m].width() && weight[m].height() == d[m].height() &&
                         brightness.width() == d[m].width() && brightness.height() == d[m].height(),
                     "leaveOutDisagreement(): the levels differ");
  const std::size_t q = std::min(top, n + kReferenceAbove);
  FloatPyramid& value = scratch.value;
  FloatPyramid& own = scratch.weight;
  level(value, top);
  level(own, top);
  const FloatPlane& dm = d[m];
  const FloatPlane& wm = weight[m];
  const int w = dm.width(), h = dm.height();
  FloatPlane& left = scratch.leftOut;
  left.resize(w, h, 1);
  value[m].resize(w, h, 3);
  own[m].resize(w, h, 1);
  const float absolute = kAbsolute * sampleLevel;
  for (int round = 0; round < kRounds; ++round) {
    const FloatPlane& reference = round == 0 ? expandDown(d[q], q, m, d, scratch.reference, filters)
                                             : expandDown(value[n], n, m, d, scratch.reference, filters);
    forRowBands(h, std::size_t(w) * 8, [&](int, int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        const float* v = dm.row(y);
        const float* r = reference.row(y);
        const float* wt = wm.row(y);
        const float* b = brightness.row(y);
        float* out = left.row(y);
        for (int x = 0; x < w; ++x) {
          const float* p = v + std::size_t(x) * 3;
          const float* e = r + std::size_t(x) * 3;
          const float off = std::fabs(p[0] - e[0]) + std::fabs(p[1] - e[1]) + std::fabs(p[2] - e[2]);
          out[x] = wt[x] > kNoWeight && off > absolute + kRelative * b[x] ? 1.f : 0.f;
        }
      }
    });
    // The fringe: along the rows, then down blocks of columns.
    forRowBands(h, std::size_t(w) * 4, [&](int, int y0, int y1) {
      std::vector<float> ahead(static_cast<std::size_t>(w)), behind(ahead.size());
      for (int y = y0; y < y1; ++y) {
        float* row = left.row(y);
        windowMax(
            w, 1, kFringe, [&](int, int x) { return row[x]; }, ahead.data(), behind.data(),
            [&](int, int x) -> float& { return row[x]; });
      }
    });
    forRowBands((w + kColumns - 1) / kColumns, std::size_t(h) * kColumns * 4, [&](int, int b0, int b1) {
      std::vector<float> ahead(std::size_t(h) * kColumns), behind(ahead.size());
      for (int b = b0; b < b1; ++b) {
        const int x0 = b * kColumns, count = std::min(w, x0 + kColumns) - x0;
        windowMax(
            h, count, kFringe, [&](int i, int y) { return left.row(y)[x0 + i]; }, ahead.data(), behind.data(),
            [&](int i, int y) -> float& { return left.row(y)[x0 + i]; });
      }
    });
    forRowBands(h, std::size_t(w) * 4, [&](int, int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        const float* v = dm.row(y);
        const float* wt = wm.row(y);
        const float* l = left.row(y);
        float* pv = value[m].row(y);
        float* pw = own[m].row(y);
        for (int x = 0; x < w; ++x) {
          const float kept = l[x] > 0.f ? 0.f : wt[x];
          pw[x] = kept;
          for (int c = 0; c < 3; ++c) pv[x * 3 + c] = v[x * 3 + c] * kept;
        }
      }
    });
    pushPull(value, own, m, top, n, filters);
  }
  // Where only some of a place was left out, only that share of what lies beyond the estimate
  // follows the seam; where nothing was, the remainder is as it was.
  FloatPlane& remainder = d[n];
  const FloatPlane& all = weight[n];
  const FloatPlane& kept = own[n];
  forRowBands(remainder.height(), std::size_t(remainder.width()) * 4, [&](int, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      float* r = remainder.row(y);
      const float* e = value[n].row(y);
      const float* a = all.row(y);
      const float* k = kept.row(y);
      for (int x = 0; x < remainder.width(); ++x) {
        const float share = a[x] > kNoWeight ? std::clamp(k[x] / a[x], 0.f, 1.f) : 0.f;
        for (int c = 0; c < 3; ++c) r[x * 3 + c] = e[x * 3 + c] + share * (r[x * 3 + c] - e[x * 3 + c]);
      }
    }
  });
}

std::uint64_t coarseDifferenceBytes(int w, int h, int levels) {
  std::uint64_t bytes = 0;
  for (std::uint64_t p : planeBytes(w, h, levels)) bytes += p;
  return bytes;
}

std::vector<std::uint64_t> coarseDifferencePlanes(int w, int h, int levels) { return planeBytes(w, h, levels); }

}  // namespace kjblend
