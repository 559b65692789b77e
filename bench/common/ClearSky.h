// Photos of a field under a clear sky, rendered under known orientations: a smooth sky with no
// cloud, a band of distant fields along the horizon that repeats every 72 degrees of azimuth
// (one stretch of country looks like the next), and a near field that differs everywhere.
// Photos of an upper row that are 72 degrees apart do not overlap but see the same horizon, so
// the matcher finds look-alikes between them that agree with one homography. For the stitch
// tests and the pipeline benchmark.
#pragma once

#include <wx/image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace clear_sky {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;

struct Pose {
  double yaw, pitch, roll;  // degrees; yaw > 0 turns right, pitch > 0 looks up
};

// 3 x 3, row-major.
using Matrix = std::array<double, 9>;

inline Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return m;
}

inline Matrix transposed(const Matrix& a) {
  Matrix t{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[3 * i + j] = a[3 * j + i];
  return t;
}

// Camera to world (camera x right, y down, z forward): roll about z, then pitch, then yaw.
inline Matrix cameraToWorld(const Pose& p) {
  const double cy = std::cos(p.yaw * kDeg), sy = std::sin(p.yaw * kDeg);
  const double cp = std::cos(p.pitch * kDeg), sp = std::sin(p.pitch * kDeg);
  const double cr = std::cos(p.roll * kDeg), sr = std::sin(p.roll * kDeg);
  const Matrix yaw{cy, 0, sy, 0, 1, 0, -sy, 0, cy};
  const Matrix pitch{1, 0, 0, 0, cp, -sp, 0, sp, cp};
  const Matrix roll{cr, -sr, 0, sr, cr, 0, 0, 0, 1};
  return multiply(yaw, multiply(pitch, roll));
}

inline double angleOf(const Matrix& r) {
  return std::acos(std::clamp((r[0] + r[4] + r[8] - 1) / 2, -1.0, 1.0)) / kDeg;
}

// How far each found orientation is from the truth, once the frame that fits them best (the
// optimiser chooses its own) is taken out; degrees.
inline std::vector<double> rotationErrors(const std::vector<Pose>& truth, const std::vector<Pose>& found) {
  // The frame: the rotation nearest to the sum of truth x found^T (its polar factor).
  Matrix sum{};
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const Matrix m = multiply(cameraToWorld(truth[i]), transposed(cameraToWorld(found[i])));
    for (int k = 0; k < 9; ++k) sum[k] += m[k];
  }
  Matrix frame = sum;
  for (int iteration = 0; iteration < 60; ++iteration) {
    const Matrix& a = frame;
    const double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                       a[2] * (a[3] * a[7] - a[4] * a[6]);
    if (std::fabs(det) < 1e-12) break;
    // The inverse transposed is the cofactor matrix over the determinant.
    const Matrix cof{a[4] * a[8] - a[5] * a[7], a[5] * a[6] - a[3] * a[8], a[3] * a[7] - a[4] * a[6],
                     a[2] * a[7] - a[1] * a[8], a[0] * a[8] - a[2] * a[6], a[1] * a[6] - a[0] * a[7],
                     a[1] * a[5] - a[2] * a[4], a[2] * a[3] - a[0] * a[5], a[0] * a[4] - a[1] * a[3]};
    Matrix next{};
    for (int k = 0; k < 9; ++k) next[k] = (a[k] + cof[k] / det) / 2;
    frame = next;
  }
  std::vector<double> errors;
  for (std::size_t i = 0; i < truth.size(); ++i)
    errors.push_back(angleOf(multiply(transposed(cameraToWorld(truth[i])),
                                      multiply(frame, cameraToWorld(found[i])))));
  return errors;
}

// How far from the second end of a point the true orientations put its first end, pixels, for
// pinhole photos width x height with the given horizontal field of view.
inline double trueDistance(const std::vector<Pose>& truth, unsigned image1, double x1, double y1, unsigned image2,
                           double x2, double y2, int width, int height, double hfov) {
  const double f = width / 2.0 / std::tan(hfov * kDeg / 2);
  const Matrix ab = multiply(transposed(cameraToWorld(truth[image2])), cameraToWorld(truth[image1]));
  const double u = x1 + 0.5 - width / 2.0, v = y1 + 0.5 - height / 2.0;
  const double x = ab[0] * u + ab[1] * v + ab[2] * f, y = ab[3] * u + ab[4] * v + ab[5] * f,
               z = ab[6] * u + ab[7] * v + ab[8] * f;
  if (z <= 0) return HUGE_VAL;
  return std::hypot(f * x / z + width / 2.0 - 0.5 - x2, f * y / z + height / 2.0 - 0.5 - y2);
}

// A value in [0, 1] that h's bits decide, evenly spread: the noise of the rendered scenes.
inline double unitHash(std::uint32_t h) {
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return (h & 0xFFFFFF) / double(0xFFFFFF);
}

using Vector = std::array<double, 3>;

// A width x height pinhole photo taken from centre (world frame: x right, y down, z ahead at
// yaw 0) of a scene given by its colour along each ray: its origin and direction (not of unit
// length); exposure scales its light.
template <class RayColour>
wxImage renderFrom(int width, int height, double hfov, const Pose& pose, const Vector& centre, double exposure,
                   const RayColour& colour) {
  const double f = width / 2.0 / std::tan(hfov * kDeg / 2);
  const Matrix c = cameraToWorld(pose);
  wxImage out(width, height, false);
  unsigned char* px = out.GetData();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double u = x + 0.5 - width / 2.0, v = y + 0.5 - height / 2.0;
      const Vector ray{c[0] * u + c[1] * v + c[2] * f, c[3] * u + c[4] * v + c[5] * f, c[6] * u + c[7] * v + c[8] * f};
      const std::array<double, 3> rgb = colour(centre, ray);
      for (int k = 0; k < 3; ++k) *px++ = static_cast<unsigned char>(std::clamp(std::lround(rgb[k] * exposure), 0L, 255L));
    }
  return out;
}

inline double azimuthOf(const Vector& ray) { return std::atan2(ray[0], ray[2]) / kDeg; }
inline double elevationOf(const Vector& ray) { return std::atan2(-ray[1], std::hypot(ray[0], ray[2])) / kDeg; }

// A width x height pinhole photo of a scene given by its colour at each azimuth (-180..180)
// and elevation, in degrees; exposure scales its light.
template <class Colour>
wxImage render(int width, int height, double hfov, const Pose& pose, double exposure, const Colour& colour) {
  return renderFrom(width, height, hfov, pose, Vector{0, 0, 0}, exposure, [&colour](const Vector&, const Vector& ray) {
    return colour(azimuthOf(ray), elevationOf(ray));
  });
}

// Smooth value noise in 0..1 on a grid of unit cells, periodic in x with the given period; seed
// and octave pick the pattern.
inline double periodicNoise(double x, double y, double period, std::uint32_t seed, std::uint32_t octave) {
  const int cells = static_cast<int>(std::lround(period));
  const double fx = std::floor(x), fy = std::floor(y);
  const double tx = x - fx, ty = y - fy;
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const auto at = [&](int ix, int iy) {
    ix = ((ix % cells) + cells) % cells;
    std::uint32_t h = seed * 0x9E3779B1u ^ octave * 0x85EBCA77u ^ static_cast<std::uint32_t>(ix) * 0xC2B2AE3Du ^
                      static_cast<std::uint32_t>(iy) * 0x27D4EB2Fu;
    return unitHash(h);
  };
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const double top = at(ix, iy) * (1 - sx) + at(ix + 1, iy) * sx;
  const double bottom = at(ix, iy + 1) * (1 - sx) + at(ix + 1, iy + 1) * sx;
  return top * (1 - sy) + bottom * sy;
}

class Field {
 public:
  // unique: the share of the distant fields' pattern that does not repeat.
  explicit Field(double unique = 0.2, std::uint32_t seed = 11) : unique_(unique), seed_(seed) {}

  // A width x height pinhole photo with the given horizontal field of view; exposure scales
  // its light.
  wxImage photo(int width, int height, double hfov, const Pose& pose, double exposure = 1) const {
    return render(width, height, hfov, pose, exposure,
                  [this](double azimuth, double elevation) { return colour(azimuth, elevation); });
  }

 private:
  std::array<double, 3> colour(double azimuth, double elevation) const {
    if (elevation > 0) {
      const double up = elevation / 90;
      return {150 - 60 * up, 180 - 50 * up, 225 - 25 * up};
    }
    // Distant fields: a stretch of country repeated every 72 degrees.
    const double a = std::fmod(azimuth + 360, 72.0);
    if (elevation > -5) {
      const double az = std::fmod(azimuth + 360, 360.0);
      const double g = (noise(a / 1.2, elevation / 0.6, 72 / 1.2, 1) * 0.6 + noise(a / 0.5, elevation / 0.3, 72 / 0.5, 2) * 0.4) *
                           (1 - unique_) +
                       noise(az / 0.5, elevation / 0.3, 360 / 0.5, 6) * unique_;
      return {60 + 90 * g, 90 + 80 * g, 40 + 40 * g};
    }
    // The near field, different everywhere.
    const double az = std::fmod(azimuth + 360, 360.0);
    const double g = noise(az / 3, elevation / 3, 360 / 3.0, 3) * 0.5 + noise(az / 1.2, elevation / 1.2, 360 / 1.2, 4) * 0.3 +
                     noise(az / 0.5, elevation / 0.5, 360 / 0.5, 5) * 0.2;
    return {70 + 110 * g, 100 + 90 * g, 30 + 60 * g};
  }

  double noise(double x, double y, double period, std::uint32_t octave) const {
    return periodicNoise(x, y, period, seed_, octave);
  }

  double unique_;
  std::uint32_t seed_;
};

// The set: ten photos at pitch +8 (two thirds sky) and ten at pitch -28, 36 degrees
// apart, the lower row half a step round.
inline std::vector<Pose> twoRows() {
  std::vector<Pose> poses;
  for (int i = 0; i < 10; ++i) poses.push_back({36.0 * i, 8, 0});
  for (int i = 0; i < 10; ++i) poses.push_back({36.0 * i + 18, -28, 0});
  return poses;
}

}  // namespace clear_sky
