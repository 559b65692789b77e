// Photos of a snowfield with fir trees under a clear blue sky, rendered under known
// orientations from an 8-bit equirectangular panorama and saved as JPEG: the sky is a smooth
// gradient with height alone, so its bands and the compression's 8x8 blocks over them are most
// of what a photo shows there, and they lie at the same pixels in every photo taken at the
// same height. Two rows: twelve photos at pitch +7 and eight at +38, the
// upper row nearly all sky with a few treetops. For the stitch tests and the pipeline
// benchmark.
#pragma once

#include "bench/common/ClearSky.h"

#include <wx/image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace snow_field {

using clear_sky::kDeg;
using clear_sky::Pose;

class Scene {
 public:
  // skyDepth: how fast the sky darkens with height; the deeper, the more its bands and blocks
  // show.
  explicit Scene(std::uint32_t seed = 23, double skyDepth = 1.8) : skyDepth_(skyDepth) {
    std::uint32_t h = seed * 2654435761u + 1;
    const auto next = [&h] {
      h ^= h << 13;
      h ^= h >> 17;
      h ^= h << 5;
      return (h & 0xFFFFFF) / double(0xFFFFFF);
    };
    // Near trees stand tall and few reach high above the horizon; far ones are small and many.
    for (int k = 0; k < 260; ++k) {
      Tree t;
      t.azimuth = next() * 360;
      const double near = next();
      t.height = near > 0.7 ? 14 + 26 * next() : 2 + 7 * next() * next();
      t.base = -0.3 - (t.height > 12 ? 4 * next() : 1.5 * next());
      t.halfWidth = t.height * (0.16 + 0.08 * next());
      t.shade = 0.6 + 0.4 * next();
      t.seed = static_cast<std::uint32_t>(next() * 1e6);
      trees_.push_back(t);
    }
    std::sort(trees_.begin(), trees_.end(), [](const Tree& a, const Tree& b) { return a.height < b.height; });
  }

  // A width x height pinhole photo; exposure scales its light.
  wxImage photo(int width, int height, double hfov, const Pose& pose, double exposure = 1) const {
    return clear_sky::render(width, height, hfov, pose, exposure,
                             [this](double azimuth, double elevation) { return fromPanorama(azimuth, elevation); });
  }

 private:
  struct Tree {
    double azimuth, base, height, halfWidth, shade;
    std::uint32_t seed;
  };

  // The panorama's rows; its pixels are computed where sampled, and rounded to 8 bits as a
  // stored panorama holds them: the sky's smooth gradient comes out in bands.
  static constexpr int kRows = 2048;

  std::array<double, 3> fromPanorama(double azimuth, double elevation) const {
    const double fy = (90 - elevation) / 180 * kRows - 0.5;
    const double fx = std::fmod(azimuth + 360, 360.0) / 360 * 2 * kRows - 0.5;
    const int y0 = static_cast<int>(std::floor(fy)), x0 = static_cast<int>(std::floor(fx));
    const double ty = fy - y0, tx = fx - x0;
    std::array<double, 3> out{};
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) {
        const double e = 90 - (y0 + dy + 0.5) / kRows * 180;
        const double a = std::fmod((x0 + dx + 0.5) / (2.0 * kRows) * 360 + 360, 360.0);
        const std::array<double, 3> c = colour(a, e);
        const double w = (dy ? ty : 1 - ty) * (dx ? tx : 1 - tx);
        for (int k = 0; k < 3; ++k) out[k] += w * std::clamp(std::round(c[k]), 0.0, 255.0);
      }
    return out;
  }

  std::array<double, 3> colour(double azimuth, double elevation) const {
    // The tallest tree in front wins: trees are sorted by height, the near ones tall.
    for (auto t = trees_.rbegin(); t != trees_.rend(); ++t) {
      const double up = elevation - t->base;
      if (up < 0 || up > t->height) continue;
      double da = std::fabs(azimuth - t->azimuth);
      da = std::min(da, 360 - da) * std::cos(elevation * kDeg);
      // Tiers of branches: the outline saws in and out on the way up.
      const double tier = 0.75 + 0.25 * std::fabs(std::sin(up / t->height * 9 * 3.14159 + t->seed));
      const double half = t->halfWidth * (1 - up / t->height) * tier;
      if (da > half) continue;
      // Clumps of branches a third of a degree across, and needles below a pixel.
      const double needles = smooth(azimuth * 3 + t->seed % 97, elevation * 3) * 0.7 +
                             0.3 * hash(static_cast<int>(azimuth * 40), static_cast<int>(elevation * 40), t->seed);
      const double g = t->shade * (0.2 + 0.8 * needles) * (da < 0.08 * t->halfWidth ? 0.6 : 1.0);
      return {20 + 25 * g, 45 + 45 * g, 25 + 25 * g};
    }
    if (elevation >= 0) {
      // A clear sky: a smooth gradient from pale at the horizon to deep blue, with height alone.
      const double up = std::min(elevation, 90.0) / 90 * skyDepth_;
      return {std::max(0.0, 110 - 55 * up), std::max(0.0, 160 - 45 * up), std::max(0.0, 228 - 18 * up)};
    }
    // Snow: bright, with faint drifts that change slowly.
    const double drift = smooth(azimuth / 2.5, elevation / 0.8) * 0.6 + smooth(azimuth / 0.9, elevation / 0.3) * 0.4;
    const double g = 0.93 + 0.05 * drift + 0.02 * elevation / 20;
    return {232 * g, 238 * g, 250 * g};
  }

  static double hash(int x, int y, std::uint32_t seed) {
    std::uint32_t h = seed * 0x9E3779B1u ^ static_cast<std::uint32_t>(x) * 0x85EBCA77u ^
                      static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
    return clear_sky::unitHash(h);
  }

  // Value noise on unit cells.
  static double smooth(double x, double y) {
    const double fx = std::floor(x), fy = std::floor(y);
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const auto at = [](int i, int j) { return hash(i, j, 77); };
    return (at(ix, iy) * (1 - sx) + at(ix + 1, iy) * sx) * (1 - sy) + (at(ix, iy + 1) * (1 - sx) + at(ix + 1, iy + 1) * sx) * sy;
  }

  std::vector<Tree> trees_;
  double skyDepth_;
};

// Twelve photos at pitch +7, 30 degrees apart, and eight at +38, 45 degrees apart.
inline std::vector<Pose> twoRows() {
  std::vector<Pose> poses;
  for (int i = 0; i < 12; ++i) poses.push_back({30.0 * i, 7, 0});
  for (int i = 0; i < 8; ++i) poses.push_back({45.0 * i + 10, 38, 0});
  return poses;
}

// The photos' exposures: one for all, or set by each photo's own brightness as a camera's
// automatic exposure does (a mostly bright sky photo gets less light).
inline std::vector<double> exposures(const Scene& scene, const std::vector<Pose>& poses, bool automatic) {
  std::vector<double> out(poses.size(), 1.0);
  if (!automatic) return out;
  for (std::size_t i = 0; i < poses.size(); ++i) {
    const wxImage small = scene.photo(64, 48, 60, poses[i]);
    double sum = 0;
    for (int k = 0; k < 64 * 48 * 3; ++k) sum += small.GetData()[k];
    const double mean = sum / (64 * 48 * 3);
    out[i] = std::clamp(150.0 / mean, 0.6, 1.4);
  }
  return out;
}

}  // namespace snow_field
