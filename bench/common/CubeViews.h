// Pinhole views of a cube whose six faces are real photographs, seen from its centre: rings
// and whole spheres of overlapping photos under known rotations, for benchmarks of whole jobs.
// Each face is a different picture (two mirrored), so views that do not overlap share no
// structure a matcher could take for an overlap.
#pragma once

#include <wx/image.h>
#include <wx/string.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

class CubeViews {
 public:
  // side: pixels along a face's edge. ok() is false when a photo is missing.
  explicit CubeViews(int side) : side_(side) {
    const std::string photos = std::string(VELMORA_TEST_DATA) + "/photos/";
    const char* names[6] = {"grid6/view00.png", "pairs/roofs1.jpg", "pairs/leuvenA.jpg",
                            "pairs/graf1.png",  "pairs/roofs2.jpg", "pairs/leuvenB.jpg"};
    for (int i = 0; i < 6; ++i) {
      wxImage img;
      if (!img.LoadFile(photos + names[i])) return;
      if (i >= 4) img = img.Mirror(true);
      faces_[i] = img.Scale(side, side, wxIMAGE_QUALITY_BICUBIC);
    }
    ok_ = true;
  }

  bool ok() const { return ok_; }

  // Above the given elevation (degrees) the views see a smooth sky instead of the cube: the
  // kind of picture where a blend's brightness steps show.
  void setSky(double horizonDeg) {
    sky_ = true;
    horizonDeg_ = horizonDeg;
  }

  // Below the given elevation (degrees, negative) and within halfWidthDeg of the given
  // azimuth (degrees right of the first view's), the views see a smooth patch of level ground:
  // a plain backdrop in some directions for what a camera burns into its photos' corners.
  void addGround(double belowDeg, double azimuthDeg, double halfWidthDeg) {
    grounds_.push_back({belowDeg, azimuthDeg, halfWidthDeg});
  }

  // A width x height view with the given horizontal field of view, turned by yaw (right),
  // pitch (up) and roll, in degrees; bilinear samples of the faces. pupilAhead: how far in
  // front of the point it turns about the camera sees from, in half the cube's edge; near
  // faces then shift against far ones from view to view, as they do for a camera turned in
  // the hand.
  wxImage view(int width, int height, double hfovDeg, double yawDeg, double pitchDeg, double rollDeg,
               double pupilAhead = 0) const {
    constexpr double kDeg = 3.14159265358979323846 / 180;
    const double f = width / 2.0 / std::tan(hfovDeg * kDeg / 2);
    const double cy = std::cos(yawDeg * kDeg), sy = std::sin(yawDeg * kDeg);
    const double cp = std::cos(pitchDeg * kDeg), sp = std::sin(pitchDeg * kDeg);
    const double cr = std::cos(rollDeg * kDeg), sr = std::sin(rollDeg * kDeg);
    wxImage out(width, height, false);
    unsigned char* px = out.GetData();
    // Camera: x right, y down, z forward; roll about z, pitch about x, yaw about y.
    const auto turned = [&](double u, double v, double w) {
      const double u1 = cr * u - sr * v, v1 = sr * u + cr * v;
      const double v2 = cp * v1 - sp * w, w2 = sp * v1 + cp * w;
      return std::array<double, 3>{cy * u1 + sy * w2, v2, -sy * u1 + cy * w2};
    };
    const std::array<double, 3> pupil = turned(0, 0, pupilAhead);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::array<double, 3> d = turned(x + 0.5 - width / 2.0, y + 0.5 - height / 2.0, f);
        unsigned char* rgb = px + (static_cast<long>(y) * width + x) * 3;
        if (pupilAhead == 0)
          colour(d[0], d[1], d[2], rgb);
        else
          colourFrom(pupil, d, rgb);
      }
    }
    return out;
  }

  // What is seen along a direction: x right, y down, z forward of the unturned view.
  void colour(double x, double y, double z, unsigned char* rgb) const {
    if ((!sky_ || !skyAt(x, y, z, rgb)) && !groundAt(x, y, z, rgb)) sample(x, y, z, rgb);
  }

  // What is seen along direction d from a point inside the cube (in half its edge): the cube
  // where the ray meets it; sky and ground lie far off, along d itself.
  void colourFrom(const std::array<double, 3>& from, const std::array<double, 3>& d, unsigned char* rgb) const {
    if ((sky_ && skyAt(d[0], d[1], d[2], rgb)) || groundAt(d[0], d[1], d[2], rgb)) return;
    double t = HUGE_VAL;
    for (int k = 0; k < 3; ++k)
      if (d[k] != 0) t = std::min(t, ((d[k] > 0 ? 1 : -1) - from[k]) / d[k]);
    sample(from[0] + t * d[0], from[1] + t * d[1], from[2] + t * d[2], rgb);
  }

 private:
  void sample(double x, double y, double z, unsigned char* rgb) const {
    const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    int face;
    double s, t, m;
    if (az >= ax && az >= ay) {
      face = z > 0 ? 0 : 4;
      m = az;
      s = z > 0 ? x : -x;
      t = y;
    } else if (ax >= ay) {
      face = x > 0 ? 1 : 5;
      m = ax;
      s = x > 0 ? -z : z;
      t = y;
    } else {
      face = y > 0 ? 3 : 2;
      m = ay;
      s = x;
      t = y > 0 ? -z : z;
    }
    const double fx = std::clamp((s / m + 1) / 2 * side_ - 0.5, 0.0, side_ - 1.001);
    const double fy = std::clamp((t / m + 1) / 2 * side_ - 0.5, 0.0, side_ - 1.001);
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const double dx = fx - x0, dy = fy - y0;
    const wxImage& img = faces_[face];
    const unsigned char* d = img.GetData();
    auto at = [&](int xx, int yy, int c) {
      return static_cast<double>(d[(static_cast<long>(yy) * side_ + xx) * 3 + c]);
    };
    for (int c = 0; c < 3; ++c) {
      const double top = at(x0, y0, c) * (1 - dx) + at(x0 + 1, y0, c) * dx;
      const double bottom = at(x0, y0 + 1, c) * (1 - dx) + at(x0 + 1, y0 + 1, c) * dx;
      rgb[c] = static_cast<unsigned char>(std::lround(top * (1 - dy) + bottom * dy));
    }
  }

  // Bluer and darker upwards, a little brighter towards one side.
  bool skyAt(double x, double y, double z, unsigned char* rgb) const {
    constexpr double kDeg = 3.14159265358979323846 / 180;
    const double elevation = std::atan2(-y, std::hypot(x, z)) / kDeg;
    if (elevation <= horizonDeg_) return false;
    const double up = (elevation - horizonDeg_) / 90, side = std::cos(std::atan2(x, z));
    const double rgbSky[3] = {170 - 70 * up + 12 * side, 190 - 50 * up + 8 * side, 225 - 20 * up + 4 * side};
    for (int c = 0; c < 3; ++c) rgb[c] = static_cast<unsigned char>(std::lround(rgbSky[c]));
    return true;
  }

  bool groundAt(double x, double y, double z, unsigned char* rgb) const {
    constexpr double kDeg = 3.14159265358979323846 / 180;
    const double elevation = std::atan2(-y, std::hypot(x, z)) / kDeg;
    const double azimuth = std::atan2(x, z) / kDeg;
    const auto covers = [&](const Ground& g) {
      const double d = std::fabs(std::remainder(azimuth - g.azimuth, 360.0));
      return elevation < g.below && d <= g.halfWidth;
    };
    if (std::none_of(grounds_.begin(), grounds_.end(), covers)) return false;
    const double down = -elevation / 90, side = std::cos(azimuth * kDeg);
    const double rgbGround[3] = {96 - 30 * down + 6 * side, 92 - 28 * down + 5 * side, 84 - 24 * down + 4 * side};
    for (int c = 0; c < 3; ++c) rgb[c] = static_cast<unsigned char>(std::lround(rgbGround[c]));
    return true;
  }

  int side_;
  bool ok_ = false;
  struct Ground {
    double below, azimuth, halfWidth;
  };
  std::vector<Ground> grounds_;
  bool sky_ = false;
  double horizonDeg_ = 0;
  std::array<wxImage, 6> faces_;
};
