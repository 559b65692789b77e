#include "kjblend/Pyramid.h"

#include "kjblend/RowBands.h"

#include <vigra/error.hxx>
#include <vigra/rgbvalue.hxx>

#include <algorithm>

namespace kjblend {
namespace {

// vigra's Burt kernels for the default centre value 0.4, written as vigra computes them.
constexpr double kCenter = 0.4;
constexpr double kReduce[5] = {0.25 - kCenter / 2.0, 0.25, kCenter, 0.25, 0.25 - kCenter / 2.0};
constexpr double kExpandEven[3] = {0.5 - kCenter, 2.0 * kCenter, 0.5 - kCenter};
constexpr double kExpandOdd[2] = {0.5, 0.5};

// Reflection at both ends (the border pixel itself is not repeated).
inline int mirror(int m, int n) {
  if (n == 1) return 0;
  while (m < 0 || m >= n) {
    if (m < 0) m = -m;
    if (m >= n) m = 2 * n - 2 - m;
  }
  return m;
}

// How vigra sums a filter tap by tap. RGB float pixels promote to RGB float: each product is
// rounded to float and summed in float. Scalar floats promote to double with the kernel.
template <int C>
struct TapSum {
  float s = 0.f;
  void add(double k, float v) { s += float(k * double(v)); }
  float get() const { return s; }
};
template <>
struct TapSum<1> {
  double s = 0.0;
  void add(double k, float v) { s += k * double(v); }
  float get() const { return float(s); }
};

inline std::size_t pyramidRowWork(int width, int channels) { return std::size_t(width) * channels * 8; }

template <int C>
void reduceLine(const float* src, int ws, float* out, int wd) {
  for (int x = 0; x < wd; ++x) {
    const int is = 2 * x;
    TapSum<C> sum[C];
    if (is >= 2 && is + 2 < ws) {
      const float* s = src + std::size_t(is - 2) * C;
      for (int m = 0; m < 5; ++m)
        for (int c = 0; c < C; ++c) sum[c].add(kReduce[m], s[m * C + c]);
    } else {
      for (int m = 0; m < 5; ++m) {
        const float* s = src + std::size_t(mirror(is - 2 + m, ws)) * C;
        for (int c = 0; c < C; ++c) sum[c].add(kReduce[m], s[c]);
      }
    }
    for (int c = 0; c < C; ++c) out[std::size_t(x) * C + c] = sum[c].get();
  }
}

template <int C>
void expandLine(const float* src, int ws, float* out, int wd) {
  for (int x = 0; x < wd; ++x) {
    const int is = x / 2;
    TapSum<C> sum[C];
    if (x & 1) {
      const float* s0 = src + std::size_t(is) * C;
      const float* s1 = src + std::size_t(mirror(is + 1, ws)) * C;
      for (int c = 0; c < C; ++c) {
        sum[c].add(kExpandOdd[0], s0[c]);
        sum[c].add(kExpandOdd[1], s1[c]);
      }
    } else {
      for (int m = 0; m < 3; ++m) {
        const float* s = src + std::size_t(mirror(is - 1 + m, ws)) * C;
        for (int c = 0; c < C; ++c) sum[c].add(kExpandEven[m], s[c]);
      }
    }
    for (int c = 0; c < C; ++c) out[std::size_t(x) * C + c] = sum[c].get();
  }
}

// Row passes go into a small ring of rows per band (float, as vigra's intermediate image);
// each output row then sums the rows it needs in the same order as a column pass would.
// rows(y) gives the source's row y, which is read before rows is asked for the next one.
template <int C, class Rows>
void reduceBand(Rows rows, int ws, int hs, FloatPlane& dst, int y0, int y1, float* ring) {
  constexpr int kRing = 8;
  const int wd = dst.width();
  const std::size_t len = std::size_t(wd) * C;
  int next = 2 * y0 - 2;  // the next source row (unmirrored) to pass
  for (int y = y0; y < y1; ++y) {
    for (; next <= 2 * y + 2; ++next)
      reduceLine<C>(rows(mirror(next, hs)), ws, ring + std::size_t((next + kRing) % kRing) * len, wd);
    const float* t[5];
    for (int m = 0; m < 5; ++m) t[m] = ring + std::size_t((2 * y - 2 + m + kRing) % kRing) * len;
    float* out = dst.row(y);
    for (std::size_t i = 0; i < len; ++i) {
      TapSum<C> sum;
      for (int m = 0; m < 5; ++m) sum.add(kReduce[m], t[m][i]);
      out[i] = sum.get();
    }
  }
}

template <int C>
void expandBand(const FloatPlane& src, int wd, int y0, int y1, float* ring, float* out,
                const std::function<void(int, const float*)>& sink) {
  constexpr int kRing = 4;
  const int ws = src.width(), hs = src.height();
  const std::size_t len = std::size_t(wd) * C;
  int next = y0 / 2 - 1;
  for (int y = y0; y < y1; ++y) {
    const int is = y / 2;
    for (; next <= is + 1; ++next)
      expandLine<C>(src.row(mirror(next, hs)), ws, ring + std::size_t((next + kRing) % kRing) * len, wd);
    const float* r0 = ring + std::size_t((is - 1 + kRing) % kRing) * len;
    const float* r1 = ring + std::size_t((is + kRing) % kRing) * len;
    const float* r2 = ring + std::size_t((is + 1 + kRing) % kRing) * len;
    if (y & 1) {
      for (std::size_t i = 0; i < len; ++i) {
        TapSum<C> sum;
        sum.add(kExpandOdd[0], r1[i]);
        sum.add(kExpandOdd[1], r2[i]);
        out[i] = sum.get();
      }
    } else {
      for (std::size_t i = 0; i < len; ++i) {
        TapSum<C> sum;
        sum.add(kExpandEven[0], r0[i]);
        sum.add(kExpandEven[1], r1[i]);
        sum.add(kExpandEven[2], r2[i]);
        out[i] = sum.get();
      }
    }
    sink(y, out);
  }
}

// Premultiplied level k back to plain values where it has weight; the others get fill(x, y).
template <int C, class Fill>
void normaliseRow(float* v, const float* w, const vigra::UInt8* cover, int width, bool base, Fill fill) {
  for (int x = 0; x < width; ++x) {
    float* p = v + std::size_t(x) * C;
    const bool exact = base ? cover[x] != 0 : w[x] > 1e-6f;
    if (exact) {
      if (!base)
        for (int c = 0; c < C; ++c) p[c] = float(double(p[c]) / double(w[x]));
    } else {
      const float* f = fill(x);
      for (int c = 0; c < C; ++c) p[c] = f[c];
    }
  }
}

}  // namespace

FloatPlane& level(FloatPyramid& p, std::size_t k) {
  if (p.size() <= k) p.resize(k + 1);
  return p[k];
}

float* FilterScratch::ring(int band, std::size_t count) {
  if (rings_.size() <= std::size_t(band)) rings_.resize(std::size_t(band) + 1);
  return rings_[std::size_t(band)].get(count);
}

float* FilterScratch::row(int band, std::size_t count) {
  if (rows_.size() <= std::size_t(band)) rows_.resize(std::size_t(band) + 1);
  return rows_[std::size_t(band)].get(count);
}

int maxPyramidLevels(int w, int h) {
  int levels = 0;
  while (w >= 8 && h >= 8) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
    ++levels;
  }
  return levels;
}

std::size_t fillHolesPyramidPixels(int w, int h) {
  // The loop of fillHoles: level 0, then halves while both sides are at least 8.
  std::size_t pixels = std::size_t(w) * std::size_t(h);
  while (w >= 8 && h >= 8) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
    pixels += std::size_t(w) * std::size_t(h);
  }
  return pixels;
}

void reduce(const FloatPlane& src, FloatPlane& dst, FilterScratch& scratch) {
  const int C = src.channels();
  vigra_precondition(C == 1 || C == 3, "reduce(): one or three channels");
  dst.resize((src.width() + 1) / 2, (src.height() + 1) / 2, C);
  // Bands are sized before the threads start: the scratch vectors must not grow under them.
  for (int b = 0; b < blendThreadCount(); ++b) scratch.ring(b, 0);
  forRowBands(dst.height(), pyramidRowWork(src.width(), C), [&](int band, int y0, int y1) {
    float* ring = scratch.ring(band, 8 * dst.rowLength());
    const auto rows = [&](int y) { return src.row(y); };
    if (C == 3) reduceBand<3>(rows, src.width(), src.height(), dst, y0, y1, ring);
    else reduceBand<1>(rows, src.width(), src.height(), dst, y0, y1, ring);
  });
}

namespace {

// A mask (0 or 1) reduced as the image of its values as floats would be, without that image.
void reduceMask(const vigra::BImage& mask, FloatPlane& dst, FilterScratch& scratch) {
  const int ws = mask.width(), hs = mask.height();
  dst.resize((ws + 1) / 2, (hs + 1) / 2, 1);
  for (int b = 0; b < blendThreadCount(); ++b) {
    scratch.ring(b, 0);
    scratch.row(b, 0);
  }
  forRowBands(dst.height(), pyramidRowWork(ws, 1), [&](int band, int y0, int y1) {
    float* ring = scratch.ring(band, 8 * dst.rowLength());
    float* line = scratch.row(band, std::size_t(ws));
    const auto rows = [&](int y) {
      const vigra::UInt8* m = &mask(0, y);
      for (int x = 0; x < ws; ++x) line[x] = m[x] ? 1.f : 0.f;
      return static_cast<const float*>(line);
    };
    reduceBand<1>(rows, ws, hs, dst, y0, y1, ring);
  });
}

}  // namespace

void expand(const FloatPlane& src, int width, int height, FilterScratch& scratch,
            const std::function<void(int, const float*)>& sink) {
  const int C = src.channels();
  vigra_precondition(C == 1 || C == 3, "expand(): one or three channels");
  vigra_precondition(src.width() == (width + 1) / 2 && src.height() == (height + 1) / 2,
                     "expand(): the source must be half the size, rounded up");
  for (int b = 0; b < blendThreadCount(); ++b) {
    scratch.ring(b, 0);
    scratch.row(b, 0);
  }
  const std::size_t len = std::size_t(width) * C;
  forRowBands(height, pyramidRowWork(width, C), [&](int band, int y0, int y1) {
    float* ring = scratch.ring(band, 4 * len);
    float* out = scratch.row(band, len);
    if (C == 3) expandBand<3>(src, width, y0, y1, ring, out, sink);
    else expandBand<1>(src, width, y0, y1, ring, out, sink);
  });
}

void fillHoles(FloatPyramid& value, const vigra::BImage& cover, FloatPyramid& weight, FilterScratch& scratch) {
  const int w = value.at(0).width(), h = value[0].height();
  vigra_precondition(value[0].channels() == 3 && cover.width() == w && cover.height() == h,
                     "fillHoles(): image and cover differ");
  // Reduced together up to a level without holes; vigra's filter needed a few pixels per line.
  // The finest weights are the cover itself, which needs no plane of floats.
  level(weight, 0);
  std::size_t top = 0;
  while (value[top].width() >= 8 && value[top].height() >= 8) {
    level(value, top + 1);
    level(weight, top + 1);
    reduce(value[top], value[top + 1], scratch);
    if (top == 0) reduceMask(cover, weight[1], scratch);
    else reduce(weight[top], weight[top + 1], scratch);
    ++top;
  }
  // The coarsest level's holes take the mean of what it covers.
  float mean[3] = {0.f, 0.f, 0.f};
  {
    double sum = 0, acc[3] = {0, 0, 0};
    const FloatPlane& v = value[top];
    const FloatPlane& wt = weight[top];
    for (int y = 0; y < v.height(); ++y)
      for (int x = 0; x < v.width(); ++x) {
        for (int c = 0; c < 3; ++c) acc[c] += double(v.row(y)[x * 3 + c]);
        sum += top == 0 ? float(cover(x, y) ? 1 : 0) : wt.row(y)[x];
      }
    if (sum > 0)
      for (int c = 0; c < 3; ++c) mean[c] = float(acc[c] / sum);
  }
  // Pull back down: normalise where there is weight, take the coarser level elsewhere.
  {
    FloatPlane& v = value[top];
    for (int y = 0; y < v.height(); ++y)
      normaliseRow<3>(v.row(y), top == 0 ? nullptr : weight[top].row(y), top == 0 ? &cover(0, y) : nullptr, v.width(),
                      top == 0, [&](int) { return mean; });
  }
  for (std::size_t k = top; k-- > 0;) {
    FloatPlane& v = value[k];
    const FloatPlane& wt = weight[k];
    const bool base = k == 0;
    expand(value[k + 1], v.width(), v.height(), scratch, [&](int y, const float* coarse) {
      normaliseRow<3>(v.row(y), base ? nullptr : wt.row(y), base ? &cover(0, y) : nullptr, v.width(), base,
                      [&](int x) { return coarse + std::size_t(x) * 3; });
    });
  }
}

void expandLowFrequencies(FloatPyramid& d, int levels, FloatPyramid& low, FilterScratch& scratch) {
  const std::size_t n = std::size_t(levels);
  vigra_precondition(d.size() > n && d[0].channels() == 3, "expandLowFrequencies(): too few levels");
  if (n == 0) return;
  level(low, n - 1);
  // Up to the level below full size; the last step goes straight to mixSplitBands' sink.
  const FloatPlane* coarse = &d[n];
  for (std::size_t k = n - 1; k > 0; --k) {
    FloatPlane& up = low[k];
    up.resize(d[k].width(), d[k].height(), 3);
    expand(*coarse, up.width(), up.height(), scratch,
           [&](int y, const float* e) { std::copy_n(e, up.rowLength(), up.row(y)); });
    coarse = &up;
  }
}

void splitBands(FloatPyramid& d, int levels, FilterScratch& scratch) {
  const std::size_t n = std::size_t(levels);
  vigra_precondition(d.size() > n && d[0].channels() == 3, "splitBands(): too few levels");
  // Finest first: each band needs the next level as it was.
  for (std::size_t k = 0; k < n; ++k) {
    FloatPlane& band = d[k];
    expand(d[k + 1], band.width(), band.height(), scratch, [&](int y, const float* e) {
      float* row = band.row(y);
      for (std::size_t i = 0; i < band.rowLength(); ++i) row[i] -= e[i];
    });
  }
}

void mixSplitBands(FloatPyramid& d, FloatPyramid& seam, int levels, FloatPyramid& low, FilterScratch& scratch,
                   const std::function<void(int, const float*, const float*)>& sink) {
  const std::size_t n = std::size_t(levels);
  vigra_precondition(d.size() > n && d[0].channels() == 3 && seam.at(0).width() == d[0].width() &&
                         seam[0].height() == d[0].height() && low.size() >= n,
                     "mixSplitBands(): pyramids differ");
  if (n == 0) {
    for (int y = 0; y < d[0].height(); ++y) sink(y, nullptr, d[0].row(y));
    return;
  }
  // Sized first: growing a pyramid moves its planes.
  level(seam, n - 1);
  for (std::size_t k = 0; k + 1 < n; ++k) reduce(seam[k], seam[k + 1], scratch);
  // The coarsest band weighted on its own; each finer one as the sum of those below it is
  // added, down to level 0. d[n] stays the coarse remainder.
  {
    FloatPlane& band = d[n - 1];
    const FloatPlane& weight = seam[n - 1];
    forRowBands(band.height(), std::size_t(band.width()) * 3, [&](int, int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        float* row = band.row(y);
        const float* wt = weight.row(y);
        for (int x = 0; x < band.width(); ++x)
          for (int c = 0; c < 3; ++c) row[x * 3 + c] *= wt[x];
      }
    });
  }
  for (std::size_t k = n - 1; k-- > 0;) {
    FloatPlane& sum = d[k];
    const FloatPlane& weight = seam[k];
    expand(d[k + 1], sum.width(), sum.height(), scratch, [&](int y, const float* e) {
      float* row = sum.row(y);
      const float* wt = weight.row(y);
      for (int x = 0; x < sum.width(); ++x)
        for (int c = 0; c < 3; ++c) row[x * 3 + c] = row[x * 3 + c] * wt[x] + e[x * 3 + c];
    });
  }
  // The low frequencies' last step straight to the sink.
  const FloatPlane* coarse = n > 1 ? &low[1] : &d[n];
  const FloatPlane& fine = d[0];
  expand(*coarse, fine.width(), fine.height(), scratch, [&](int y, const float* e) { sink(y, fine.row(y), e); });
}

}  // namespace kjblend
