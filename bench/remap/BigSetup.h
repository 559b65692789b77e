// The remap benchmarks' panorama-sized work: RGB 8-bit into an 8000 x 4000 equirectangular
// panorama, from (a) an 8000 x 4000 equirectangular source turned yaw 30, pitch 20, roll 10
// (wrapping) or (b) a 6000 x 4000 rectilinear source of 90 degrees; EMoR response, dithered
// 8-bit output.
#pragma once

#include <vector>

#include "algorithms/PTools/Transform.h"
#include "algorithms/photometric/ResponseCurves.h"
#include "vigra_ext/remap/RemapInstances.h"

constexpr int kBigWidth = 8000;
constexpr int kBigHeight = 4000;

struct BigSetup {
  using RGB8 = vigra::RGBValue<unsigned char>;
  explicit BigSetup(bool sphere) : wrap(sphere) {
    const int w = sphere ? 8000 : 6000;
    const int h = 4000;
    photo.setSize(vigra::Size2D(w, h));
    photo.setProjection(sphere ? 4 : 0);
    photo.setHFOV(sphere ? 360 : 90);
    if (sphere) {
      photo.setYaw(30);
      photo.setPitch(20);
      photo.setRoll(10);
    }
    photo.setResponseType(0);
    photo.setEMoRParams({0.2f, -0.1f, 0.05f, 0.0f, 0.01f});
    options.setProjection(2);
    options.setHorizontalFov(360, false);
    options.setWidth(kBigWidth, false);
    options.setHeight(kBigHeight);
    transform.initPanoToImage(photo, options);
    ZerivBase::Photometric::fillEmorResponse(std::vector<float>(5, 0.0f), outputLut);
    source.resize(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) source(x, y) = RGB8((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255);
  }
  ZerivBase::Photometric::InvResponseTransform<unsigned char, double> pixelTransform() const {
    ZerivBase::Photometric::InvResponseTransform<unsigned char, double> pt(photo);
    pt.setOutput(1.0, outputLut, 255.0);
    return pt;
  }
  bool wrap;
  ZerivBase::SrcPanoImage photo;
  ZerivBase::PanoramaOptions options;
  ZerivBase::PTools::Transform transform;
  ZerivBase::Photometric::LUT outputLut;
  vigra::BasicImage<RGB8> source;
};

