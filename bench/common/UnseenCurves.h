// Auto-exposure sets shot through camera curves the brightness fit does not start from (a
// bent EMoR curve, a plain gamma, sRGB, a filmic toe and shoulder), each with a lens that
// darkens its corners, and each beside its flat twin: the same views, no steps, no falloff.
#pragma once

#include <string>
#include <vector>

#include "bench/common/SteppedViews.h"

namespace unseen_curves {

struct Set {
  std::string name;
  std::vector<stepped_views::View> views;
  stepped_views::Camera camera;
  std::vector<float> emor;  // the camera curve's parameters where it is an EMoR curve
  // How near the truth the exposures come from the pixels alone, on average: a curve's shape
  // trades against the exposures (the curve of a power of the light, exposures scaled), and
  // the fit takes the plainest curve; a deep toe is far from it.
  double pixelsOnlyEv = 0.1;
};

inline ZerivBase::Photometric::LUT emorCurve(std::vector<float> params) {
  ZerivBase::Photometric::LUT lut;
  ZerivBase::Photometric::fillEmorResponse(params, lut);
  return lut;
}

inline ZerivBase::Photometric::LUT gammaCurve(double gamma) {
  ZerivBase::Photometric::LUT lut(1024);
  ZerivBase::Photometric::fillGammaResponse(gamma, lut);
  return lut;
}

inline ZerivBase::Photometric::LUT filmicCurve() {
  ZerivBase::Photometric::LUT lut;
  stepped_views::fillFilmicResponse(lut);
  return lut;
}

inline std::vector<Set> sets() {
  std::vector<Set> out;
  const auto add = [&](std::string name, std::vector<stepped_views::View> views, stepped_views::Camera camera) {
    out.push_back({std::move(name), std::move(views), std::move(camera), {}, 0.1});
  };
  stepped_views::Camera c;
  c.hfov = 65;
  c.vb = -0.3;
  c.scene = stepped_views::sunset;
  c.curve = emorCurve({-1.2f, 0.6f, 0.4f, 0.f, 0.f});
  add("sunsetRing", stepped_views::ring(), c);
  out.back().emor = {-1.2f, 0.6f, 0.4f, 0.f, 0.f};
  c = stepped_views::Camera();
  c.vb = -0.25;
  c.curve = gammaCurve(1 / 2.2);
  add("twoRowGamma", stepped_views::twoRows(), c);
  c = stepped_views::Camera();
  c.vb = -0.4;
  c.curve = filmicCurve();
  add("gridFilmic", stepped_views::grid(), c);
  out.back().pixelsOnlyEv = 0.3;
  c = stepped_views::Camera();
  c.hfov = 65;
  c.vb = -0.2;
  c.srgb = true;
  add("ringSrgb", stepped_views::ring(), c);
  c = stepped_views::Camera();
  c.vb = -0.35;
  c.scene = stepped_views::sunset;
  c.curve = emorCurve({1.0f, -0.5f, 0.3f, 0.f, 0.f});
  add("sunsetRowsEmor", stepped_views::twoRows(), c);
  out.back().emor = {1.0f, -0.5f, 0.3f, 0.f, 0.f};
  return out;
}

// The set placed and its views' exposures set by the camera's meter.
inline void expose(Set& set, StitchPanorama& pano) {
  stepped_views::placeViews(pano, set.views, set.camera);
  stepped_views::autoExpose(pano, set.views, set.camera);
}

// The same views shot flat.
inline Set flatTwin(const Set& set) {
  Set flat = set;
  for (auto& v : flat.views) v.eev = 0;
  flat.camera.vb = 0;
  return flat;
}

}  // namespace unseen_curves
