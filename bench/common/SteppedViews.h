// Views of a smooth sky over a gently varying land, placed in a document and rendered through
// the document's own transforms with a camera that steps its exposure and white balance from
// photo to photo and a lens that darkens its corners: the truth a brightness fit must find.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "algorithms/PTools/Transform.h"
#include "algorithms/photometric/OverlapSamples.h"
#include "algorithms/photometric/ResponseCurves.h"
#include "algorithms/stitchdoc/StitchPanorama.h"
#include "panodata/PanoramaVariable.h"

namespace stepped_views {

struct View {
  double yaw = 0, pitch = 0;
  double eev = 0;  // the camera's exposure value: +1 is half the light
  double red = 1, blue = 1;
  bool clipped = false;  // every pixel white
};

// The scene's radiance in one direction (radians), per channel.
using Scene = void (*)(double yaw, double pitch, float out[3]);
void radiance(double yaw, double pitch, float out[3]);

struct Camera {
  double vb = 0.0;  // falloff 1 + vb r^2
  int width = 320, height = 240;
  double hfov = 50.0;
  bool srgb = false;  // the sRGB curve instead of the mean response curve
  // The camera's own curve over [0, 1] where not empty: one the fit does not start from.
  ZerivBase::Photometric::LUT curve;
  Scene scene = radiance;
};

// A sky brightening toward the horizon, slow bands of land below it.
inline void radiance(double yaw, double pitch, float out[3]) {
  const double sky = 0.30 + 0.15 * std::exp(-std::fabs(pitch) * 4) + 0.04 * std::sin(yaw * 3 + pitch * 5);
  const double land = 0.18 + 0.06 * std::sin(yaw * 7) * std::cos(pitch * 9) + 0.03 * std::sin(yaw * 19 + 1);
  const double t = 1.0 / (1.0 + std::exp(-pitch * 40));  // 1 above the horizon
  const double v = t * sky + (1 - t) * land;
  out[0] = static_cast<float>(v * (0.75 + 0.2 * t + 0.05 * std::sin(yaw * 2)));
  out[1] = static_cast<float>(v);
  out[2] = static_cast<float>(v * (1.35 - 0.45 * (1 - t)));
}

// Low sun behind thin haze: a glow round yaw 0 on the horizon, a deep sky overhead, dark land.
inline void sunset(double yaw, double pitch, float out[3]) {
  const double glow = std::exp(-(yaw * yaw * 0.8 + pitch * pitch * 6));
  const double t = 1.0 / (1.0 + std::exp(-pitch * 40));
  const double sky = 0.10 + 0.55 * glow + 0.05 * std::exp(-std::fabs(pitch) * 3) + 0.02 * std::sin(yaw * 4 + pitch * 6);
  const double land = 0.04 + 0.05 * glow + 0.015 * std::sin(yaw * 9) * std::cos(pitch * 7) + 0.01 * std::sin(yaw * 23);
  const double v = t * sky + (1 - t) * land;
  out[0] = static_cast<float>(v * (1.15 + 0.25 * glow * t));
  out[1] = static_cast<float>(v * (0.85 + 0.1 * glow));
  out[2] = static_cast<float>(v * (0.9 - 0.35 * glow * t));
}

// A filmic curve: a toe and a long shoulder, scaled to reach 1 at 1.
inline void fillFilmicResponse(ZerivBase::Photometric::LUT& lut, double toe = 0.01, double shoulder = 0.6) {
  lut.resize(1024);
  const auto f = [&](double x) { return x * x / (x * x + toe) * (1 + shoulder) * x / (x + shoulder); };
  const double top = f(1.0);
  for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = f(i / 1023.0) / top;
}

inline double srgbOf(double light) {
  light = std::clamp(light, 0.0, 1.0);
  return light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
}

// One lens, the views' orientations, no control points.
inline void placeViews(StitchPanorama& pano, const std::vector<View>& views, const Camera& camera) {
  StitchInput input;
  for (std::size_t i = 0; i < views.size(); ++i) input.fileNames.push_back("view" + std::to_string(i) + ".png");
  const double big = 4.0 * (camera.width + camera.height);
  input.cropBlock = {static_cast<double>(camera.width), static_cast<double>(camera.height), 0.0,
                     camera.width / 2.0, camera.height / 2.0, big};
  input.width = camera.width;
  input.height = camera.height;
  input.hfov = static_cast<float>(camera.hfov);
  input.lensType = 0;
  ZerivBase::CPVector none;
  input.controlPoints = &none;
  pano.LoadImagesAndPoints(input);
  for (std::size_t i = 0; i < views.size(); ++i) {
    const auto n = static_cast<unsigned>(i);
    pano.updateVariable(n, ZerivBase::Variable("y", views[i].yaw));
    pano.updateVariable(n, ZerivBase::Variable("p", views[i].pitch));
    pano.updateVariable(n, ZerivBase::Variable("r", 0.0));
  }
}

// The photos as an 8-bit camera records them: through the camera's curve, by default the mean
// response curve.
inline std::vector<ZerivBase::Photometric::SamplePicture> render(const ZerivBase::Panorama& pano,
                                                                  const std::vector<View>& views,
                                                                  const Camera& camera) {
  constexpr double kPi = 3.14159265358979323846;
  ZerivBase::Photometric::LUT response = camera.curve;
  if (response.empty()) ZerivBase::Photometric::fillEmorResponse(std::vector<float>(5, 0.f), response);
  ZerivBase::PanoramaOptions sphere = pano.outputOptions();
  sphere.setProjection(2);
  sphere.setHorizontalFov(360.0);
  sphere.setWidth(3600);
  sphere.setHeight(1800);
  std::vector<ZerivBase::Photometric::SamplePicture> pictures;
  std::uint32_t noise = 12345;
  const double hw = camera.width / 2.0, hh = camera.height / 2.0;
  for (std::size_t i = 0; i < views.size(); ++i) {
    ZerivBase::PTools::Transform toSphere;
    toSphere.initImageToPano(pano, static_cast<unsigned>(i), sphere, vigra::Diff2D(0, 0));
    ZerivBase::Photometric::SamplePicture pic;
    pic.width = camera.width;
    pic.height = camera.height;
    pic.rgb.resize(static_cast<std::size_t>(pic.width) * pic.height * 3);
    const View& v = views[i];
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) {
        double sx = 0, sy = 0;
        toSphere.mapImageCoordinate(sx, sy, x, y);
        float l[3];
        camera.scene((sx / 3600 - 0.5) * 2 * kPi, (0.5 - sy / 1800) * kPi, l);
        const double dx = x - (camera.width - 1) / 2.0, dy = y - (camera.height - 1) / 2.0;
        const double r2 = (dx * dx + dy * dy) / (hw * hw + hh * hh);
        const double gain = (1 + camera.vb * r2) * std::exp2(-v.eev);
        const double balance[3] = {v.red, 1.0, v.blue};
        float* out = pic.rgb.data() + 3 * (static_cast<std::size_t>(y) * pic.width + x);
        for (int c = 0; c < 3; ++c) {
          noise = noise * 1664525u + 1013904223u;
          const double dither = ((noise >> 8) / 16777216.0 - 0.5) * 0.8;
          const double light = l[c] * gain * balance[c];
          const double value = v.clipped      ? 1.0
                               : camera.srgb ? srgbOf(light)
                                             : ZerivBase::Photometric::lookupForward(response, light);
          out[c] = static_cast<float>(std::clamp(std::round(value * 255 + dither), 0.0, 255.0) / 255.0);
        }
      }
    pictures.push_back(std::move(pic));
  }
  return pictures;
}

// Each view's exposure as a camera's automatic exposure sets it: the mean green light of a
// coarse grid of its pixels brought to the same level, in steps of a third EV.
inline void autoExpose(const ZerivBase::Panorama& pano, std::vector<View>& views, const Camera& camera) {
  constexpr double kPi = 3.14159265358979323846;
  ZerivBase::PanoramaOptions sphere = pano.outputOptions();
  sphere.setProjection(2);
  sphere.setHorizontalFov(360.0);
  sphere.setWidth(3600);
  sphere.setHeight(1800);
  for (std::size_t i = 0; i < views.size(); ++i) {
    ZerivBase::PTools::Transform toSphere;
    toSphere.initImageToPano(pano, static_cast<unsigned>(i), sphere, vigra::Diff2D(0, 0));
    double sum = 0;
    int count = 0;
    for (int y = 0; y < camera.height; y += 8)
      for (int x = 0; x < camera.width; x += 8) {
        double sx = 0, sy = 0;
        toSphere.mapImageCoordinate(sx, sy, x, y);
        float l[3];
        camera.scene((sx / 3600 - 0.5) * 2 * kPi, (0.5 - sy / 1800) * kPi, l);
        sum += l[1];
        ++count;
      }
    views[i].eev = std::round(3 * std::log2(sum / count)) / 3;
  }
  // Steps round the median: its flat twin is shot at the set's middle exposure.
  std::vector<double> eev;
  for (const View& v : views) eev.push_back(v.eev);
  std::sort(eev.begin(), eev.end());
  const std::size_t half = eev.size() / 2;
  const double middle = eev.empty() ? 0 : eev.size() % 2 ? eev[half] : (eev[half - 1] + eev[half]) / 2;
  for (View& v : views) v.eev -= middle;
}

// Two rows of four, 30 degrees apart across and 24 between the rows.
inline std::vector<View> twoRows() {
  std::vector<View> views;
  for (double pitch : {12.0, -12.0})
    for (double yaw : {-45.0, -15.0, 15.0, 45.0}) views.push_back({yaw, pitch});
  return views;
}

// A full ring of eight at the horizon, 45 degrees apart.
inline std::vector<View> ring() {
  std::vector<View> views;
  for (int i = 0; i < 8; ++i) views.push_back({-180.0 + 45.0 * i, 0.0});
  return views;
}

// Three rows of three, 30 degrees apart across and 20 between the rows.
inline std::vector<View> grid() {
  std::vector<View> views;
  for (double pitch : {20.0, 0.0, -20.0})
    for (double yaw : {-30.0, 0.0, 30.0}) views.push_back({yaw, pitch});
  return views;
}

}  // namespace stepped_views
