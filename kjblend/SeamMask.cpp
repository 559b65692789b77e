/*
 * Decides, for each pixel of two layers, which layer wins and how the low frequencies are shared,
 * from its distances to the pixels each layer covers alone. computeSeam finds the old layer's
 * distances and, for leastDifference, the seam costs on other threads while it measures the new
 * layer's itself. One banded pass then turns both distance planes in place into the cross-fade and
 * a position between the layers. That pass also finishes the nearestFeature seam; for
 * leastDifference, searchSeam must follow it, as it needs the costs and the position.
 */
#include "kjblend/SeamMask.h"

#include "kjblend/RowBands.h"
#include "kjblend/SeamSearch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <vector>

namespace kjblend {

namespace {

// Squared distances to the pixels where own(x, y) holds, as squaredDistancesToOwn documents.
template <class Own>
bool squaredDistancesTo(int w, int h, Own own, float* const d) {
  std::atomic<bool> any{false};
  // The bands here are ranges of columns, because each distance builds on the pixel above or below
  // it. Afterwards d holds plain distances in pixels, not yet squared.
  forRowBands(w, std::size_t(h) * 4, [&](int, int x0, int x1) {
    bool found = false;
    for (int y = 0; y < h; ++y) {
      float* row = d + std::size_t(y) * std::size_t(w);
      const float* above = y > 0 ? row - w : nullptr;
      for (int x = x0; x < x1; ++x) {
        const bool feature = own(x, y);
        found = found || feature;
        row[x] = feature ? 0.f : above && above[x] < kNoPixel ? above[x] + 1.f : kNoPixel;
      }
    }
    for (int y = h - 2; y >= 0; --y) {
      float* row = d + std::size_t(y) * std::size_t(w);
      const float* below = row + w;
      for (int x = x0; x < x1; ++x)
        if (below[x] + 1.f < row[x]) row[x] = below[x] + 1.f;
    }
    if (found) any = true;
  });
  if (!any) return false;
  forRowBands(h, std::size_t(w) * 16, [&](int, int y0, int y1) {
    std::vector<float> f(static_cast<std::size_t>(w));
    std::vector<int> v(static_cast<std::size_t>(w));
    std::vector<double> z(std::size_t(w) + 1);
    for (int y = y0; y < y1; ++y) {
      float* row = d + std::size_t(y) * std::size_t(w);
      // Parabolas 0 to k form the envelope so far: number i has its lowest point at column v[i]
      // and is the lowest from z[i] to z[i + 1], hence the extra element in z.
      int k = -1;
      for (int q = 0; q < w; ++q) {
        f[q] = row[q] < kNoPixel ? row[q] * row[q] : kNoPixel;
        if (f[q] >= kNoPixel) continue;
        if (k < 0) {
          k = 0;
          v[0] = q;
          z[0] = -HUGE_VAL;
          z[1] = HUGE_VAL;
          continue;
        }
        double s;
        for (;;) {
          const int p = v[k];
          // Where the parabolas of columns p and q cross: heights 0 at column 0 and 4 at column 4
          // give (4 + 16 - 0) / 8 = 2.5. If that is not past the start of p's stretch, p is lowest
          // nowhere and goes.
          s = ((double(f[q]) + double(q) * q) - (double(f[p]) + double(p) * p)) / (2.0 * (q - p));
          if (s > z[k]) break;
          --k;  // z[0] is minus infinity: the first parabola is never dropped
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = HUGE_VAL;
      }
      if (k < 0) {
        std::fill(row, row + w, kNoPixel);
        continue;
      }
      for (int x = 0, j = 0; x < w; ++x) {
        while (z[j + 1] < x) ++j;
        const double dx = x - v[j];
        // The height comes from the copy in f, as row[v[j]] may already be overwritten.
        row[x] = float(dx * dx + f[v[j]]);
      }
    }
  });
  return true;
}

}  // namespace

bool squaredDistancesToOwn(const vigra::BImage& cover, const vigra::BImage& both, float* out) {
  return squaredDistancesTo(
      cover.width(), cover.height(), [&](int x, int y) { return cover(x, y) && !both(x, y); }, out);
}

void computeSeam(const vigra::BImage& oldCover, const vigra::BImage& newCover, const vigra::BImage& both,
                 const LayerDifference& difference, FloatPlane& seam, FloatPlane& fade, SeamScratch& scratch,
                 SeamRule rule) {
  const int w = oldCover.width(), h = oldCover.height();
  vigra_precondition(newCover.size() == oldCover.size() && both.size() == oldCover.size(),
                     "computeSeam(): coverage masks differ in size");
  fade.resize(w, h, 1);
  seam.resize(w, h, 1);
  float* const toOld = scratch.toOld.get(std::size_t(w) * std::size_t(h));
  float* const toNew = fade.row(0);
  std::future<bool> oldFound = bandAsync([&] { return squaredDistancesToOwn(oldCover, both, toOld); });
  std::future<void> costsFound;
  if (rule == SeamRule::leastDifference)
    costsFound = bandAsync([&] { seamCosts(both, difference, seam); });
  struct Join {  // every way out waits for the other threads
    std::future<bool>& a;
    std::future<void>& b;
    ~Join() {
      if (a.valid()) a.wait();
      if (b.valid()) b.wait();
    }
  } join{oldFound, costsFound};
  const bool newOwn = squaredDistancesToOwn(newCover, both, toNew);
  const bool oldOwn = oldFound.get();
  if (costsFound.valid()) costsFound.get();
  // Each pixel's place between the layers' own pixels takes the old distances' place, its
  // cross-fade the new ones'.
  float* const towards = toOld;
  forRowBands(h, std::size_t(w) * 8, [&](int, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      float* s = seam.row(y);
      float* f = fade.row(y);
      float* t = towards + std::size_t(y) * std::size_t(w);
      const float* dOld = toOld + std::size_t(y) * std::size_t(w);
      for (int x = 0; x < w; ++x) {
        const float alone = newCover(x, y) && !oldCover(x, y) ? 1.f : 0.f;
        // Both distances are read before f[x] and t[x] replace them in the same storage. A layer
        // without own pixels counts as very far away, so the other one takes practically the whole
        // overlap.
        const float a = oldOwn ? std::sqrt(dOld[x]) : 1e9f;
        const float b = newOwn ? std::sqrt(f[x]) : 1e9f;
        f[x] = alone;
        t[x] = 0.f;
        // Under leastDifference the plane still holds the costs that searchSeam reads, so it must
        // not be written here.
        if (rule == SeamRule::nearestFeature) s[x] = alone;
        if (!both(x, y) || (!oldOwn && !newOwn)) continue;  // with nothing of its own either side, the old stays
        if (rule == SeamRule::nearestFeature) s[x] = b < a ? 1.f : 0.f;
        // With a = 3 and b = 1 the new layer's share is 0.5 + 2 / 8 = 0.75, and the position below
        // is 2 / 4 = 0.5, on a scale from -1 (old) to 1 (new).
        f[x] = std::clamp(0.5f + (a - b) / (2.f * (a + b)), 0.f, 1.f);
        if (oldOwn && newOwn) t[x] = (a - b) / std::max(a + b, 1.f);
      }
    }
  });
  if (rule == SeamRule::leastDifference) {
    SeamCentre centre;
    centre.towardsNew = oldOwn && newOwn ? towards : nullptr;
    searchSeam(oldCover, newCover, both, difference, centre, seam, scratch.search);
  }
}

}  // namespace kjblend
