// Rings of photos shot by hand under known poses, whose loops do not quite close: the camera
// turned about an axis that its pupil lies in front of, upright posts a few metres away before
// a far landscape (parallax), a sky whose clouds drift between shots, and figures that stand
// in one place in one shot and elsewhere in the next. For the stitch tests.
#pragma once

#include "bench/common/ClearSky.h"

#include <wx/image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace handheld_ring {

using clear_sky::kDeg;
using clear_sky::Pose;
using clear_sky::Vector;

// A flat upright board facing the turning axis: a post, or a figure standing.
struct Board {
  double azimuth;      // degrees, of its middle as seen from the axis
  double distance;     // metres from the axis
  double width;        // metres
  double top, bottom;  // metres below the eye (y points down), top < bottom
  std::uint32_t seed;
  double contrast;  // of its texture: posts are rough, clothes plainer
};

// A figure of a shot: in that shot only.
struct Figure {
  unsigned shot;
  Board board;
};

struct Settings {
  double pupilOffset = 0;  // metres the pupil lies in front of the turning axis
  double cloudDrift = 0;   // degrees of azimuth the clouds move from one shot to the next
  bool clouds = false;
  double landContrast = 1;  // of the far land's texture
  std::vector<Board> posts;
  std::vector<Figure> figures;
};

// count shots 360 / count degrees apart at about the given pitch, held a little unevenly.
inline std::vector<Pose> ring(int count = 10, double pitch = 2) {
  std::vector<Pose> poses;
  for (int i = 0; i < count; ++i)
    poses.push_back({360.0 * i / count + 1.5 * std::sin(i * 2.1), pitch + 1.2 * std::sin(i * 1.3), 0.8 * std::cos(i * 1.7)});
  return poses;
}

// Posts 1.5 to 6 m away round the ring, eye height 1.6 m.
inline std::vector<Board> posts() {
  std::vector<Board> out;
  const double distances[] = {1.5, 3.5, 2.2, 6.0, 1.8, 4.5, 2.8, 1.6, 5.0, 2.5, 3.0, 2.0};
  for (int k = 0; k < 12; ++k)
    out.push_back({30.0 * k + 11, distances[k], 0.08 + 0.04 * (k % 3), -0.9, 1.6, 100u + k, 1.0});
  return out;
}

class Scene {
 public:
  Scene(std::vector<Pose> poses, Settings settings) : poses_(std::move(poses)), settings_(std::move(settings)) {}

  const std::vector<Pose>& poses() const { return poses_; }

  // Where shot i's pupil lies: in front of the axis along the camera's view.
  Vector centre(unsigned shot) const {
    const clear_sky::Matrix c = clear_sky::cameraToWorld(poses_[shot]);
    const double d = settings_.pupilOffset;
    return {d * c[2], d * c[5], d * c[8]};
  }

  wxImage photo(unsigned shot, int width, int height, double hfov) const {
    std::vector<Board> boards = settings_.posts;
    for (const Figure& f : settings_.figures)
      if (f.shot == shot) boards.push_back(f.board);
    const double cloudTurn = settings_.cloudDrift * shot;
    return clear_sky::renderFrom(width, height, hfov, poses_[shot], centre(shot), 1.0,
                                 [&](const Vector& origin, const Vector& ray) {
                                   std::array<double, 3> rgb;
                                   if (nearestBoard(boards, origin, ray, rgb)) return rgb;
                                   return far(clear_sky::azimuthOf(ray), clear_sky::elevationOf(ray), cloudTurn);
                                 });
  }

 private:
  static double noise(double x, double y, double period, std::uint32_t seed, std::uint32_t octave) {
    return clear_sky::periodicNoise(x, y, period, seed, octave);
  }

  // The colour of the nearest board the ray meets, if any.
  static bool nearestBoard(const std::vector<Board>& boards, const Vector& o, const Vector& d, std::array<double, 3>& rgb) {
    double nearest = HUGE_VAL;
    for (const Board& b : boards) {
      const double s = std::sin(b.azimuth * kDeg), c = std::cos(b.azimuth * kDeg);
      const double along = d[0] * s + d[2] * c;
      if (!(along > 0)) continue;
      const double t = (b.distance - (o[0] * s + o[2] * c)) / along;
      if (!(t > 0) || t >= nearest) continue;
      const double hx = o[0] + t * d[0], hy = o[1] + t * d[1], hz = o[2] + t * d[2];
      const double u = hx * c - hz * s;  // across the board, from its middle
      if (std::fabs(u) > b.width / 2 || hy < b.top || hy > b.bottom) continue;
      nearest = t;
      // Bark, paint and print: fine contrast in centimetres.
      const double x = u + 10, y = hy + 10;
      const double g = 0.5 + b.contrast * (noise(x / 0.04, y / 0.04, 1e6, b.seed, 1) * 0.5 +
                                           noise(x / 0.015, y / 0.015, 1e6, b.seed, 2) * 0.5 - 0.5);
      const double tone = 0.3 + 0.7 * (b.seed % 5) / 4.0;
      rgb = {40 + 200 * g * tone, 30 + 180 * g, 20 + 200 * g * (1 - tone)};
    }
    return nearest < HUGE_VAL;
  }

  // The far landscape and sky by direction; the clouds turned by cloudTurn degrees.
  std::array<double, 3> far(double azimuth, double elevation, double cloudTurn) const {
    const double az = std::fmod(azimuth + 720, 360.0);
    const double hills = 2.5 + 4 * noise(az / 6, 0, 60, 7, 1) + 1.5 * noise(az / 1.5, 0, 240, 7, 2);
    if (elevation < hills) {
      const double g = 0.5 + settings_.landContrast *
                                 (noise(az / 1.0, elevation / 0.8, 360, 8, 3) * 0.5 + noise(az / 0.4, elevation / 0.35, 900, 8, 4) * 0.5 - 0.5);
      const double dusk = std::clamp(1 + elevation / 30, 0.4, 1.0);
      return {(20 + 200 * g) * dusk, (30 + 180 * g) * dusk, (10 + 100 * g) * dusk};
    }
    const double up = elevation / 90;
    std::array<double, 3> sky{130 - 60 * up, 170 - 50 * up, 230 - 25 * up};
    if (!settings_.clouds) return sky;
    const double ca = std::fmod(azimuth - cloudTurn + 720, 360.0);
    const double density = noise(ca / 5, elevation / 3, 72, 9, 5) * 0.55 + noise(ca / 1.5, elevation / 1.0, 240, 9, 6) * 0.3 +
                           noise(ca / 0.5, elevation / 0.4, 720, 9, 7) * 0.15;
    const double cover = std::clamp((density - 0.4) * 5, 0.0, 1.0);
    const double shade = 200 + 50 * noise(ca / 0.7, elevation / 0.5, 360 / 0.7, 9, 8);
    for (double& v : sky) v = v * (1 - cover) + shade * cover;
    return sky;
  }

  std::vector<Pose> poses_;
  Settings settings_;
};

// The handheld ring: pupil 25 cm in front of the axis, posts 1.5 to 6 m away, a walker
// in two shots.
inline Scene parallaxRing() {
  Settings s;
  s.pupilOffset = 0.25;
  s.posts = posts();
  s.figures = {{4, {156, 3.0, 0.5, -0.15, 1.6, 300, 0.3}}, {5, {166, 3.0, 0.5, -0.15, 1.6, 300, 0.3}}};
  return Scene(ring(), s);
}

// The drifting sky: clouds 0.6 degrees on per shot, the camera turned about its pupil,
// and two people standing elsewhere in the next shot.
inline Scene driftingSky() {
  Settings s;
  s.cloudDrift = 0.6;
  s.clouds = true;
  s.landContrast = 0.5;
  s.figures = {{2, {84, 4.0, 0.5, -0.15, 1.6, 310, 0.3}}, {3, {96, 4.0, 0.5, -0.15, 1.6, 310, 0.3}},
               {7, {264, 5.0, 0.5, -0.15, 1.6, 320, 0.3}}, {8, {278, 5.0, 0.5, -0.15, 1.6, 320, 0.3}}};
  return Scene(ring(10, 8), s);
}

}  // namespace handheld_ring
