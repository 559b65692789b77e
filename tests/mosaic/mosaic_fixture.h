// Identity geometry: equirectangular 360-degree sources of the panorama's own size, orientation
// 0, so the panorama-to-image map is the identity and crops and masks alone define footprints.
#pragma once

#include <memory>
#include <vector>

#include <vigra/diff2d.hxx>

#include "panodata/Mask.h"
#include "panodata/Panorama.h"
#include "panodata/PanoramaOptions.h"
#include "panodata/SrcPanoImage.h"

namespace mosaic_test {

inline ZerivBase::SrcPanoImage equirectSource(int w, int h) {
  ZerivBase::SrcPanoImage img;
  img.setSize(vigra::Size2D(w, h));
  img.setProjection(4);
  img.setHFOV(360.0);
  return img;
}

inline ZerivBase::SrcPanoImage croppedSource(int w, int h, int mode, const vigra::Rect2D& crop) {
  ZerivBase::SrcPanoImage img = equirectSource(w, h);
  img.setCropMode(mode);
  img.setCropRect(crop);
  return img;
}

inline ZerivBase::PanoramaOptions equirectPanorama(unsigned w, unsigned h) {
  ZerivBase::PanoramaOptions o;
  o.setProjection(2);
  o.setHorizontalFov(360.0, false);
  o.setWidth(w, false);
  o.setHeight(h);
  return o;
}

inline ZerivBase::ImageMask polygon(const std::vector<ZerivBase::DoublePoint>& points) {
  ZerivBase::ImageMask m;
  m.setPoints(points);
  return m;
}

// A rectangle as a polygon: covers left <= x < right and top <= y < bottom at integer points
// (its corners sit half a pixel outside those).
inline ZerivBase::ImageMask boxMask(int left, int top, int right, int bottom) {
  const double l = left - 0.5, t = top - 0.5, r = right - 0.5, b = bottom - 0.5;
  return polygon({{l, t}, {r, t}, {r, b}, {l, b}});
}

inline std::unique_ptr<ZerivBase::Panorama> documentWith(const std::vector<ZerivBase::SrcPanoImage>& images,
                                                         const ZerivBase::PanoramaOptions& options) {
  auto pano = std::make_unique<ZerivBase::Panorama>();
  for (const auto& img : images) pano->appendImage(img);
  pano->assignOutputOptions(options);
  return pano;
}

}  // namespace mosaic_test
