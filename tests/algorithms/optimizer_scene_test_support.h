// Synthetic panoramas for the optimiser tests: rectilinear photos with known orientations and
// control points made by projecting grid points through the true transforms.
#pragma once

#include <string>
#include <vector>

#include "algorithms/PTools/Transform.h"
#include "panodata/Panorama.h"

namespace optimizer_scene {

struct Pose {
  double yaw, pitch, roll;
};

constexpr int kWidth = 800;
constexpr int kHeight = 600;

inline ZerivBase::SrcPanoImage rectilinearPhoto(const Pose& pose, double hfov) {
  ZerivBase::SrcPanoImage img;
  img.setFilename("photo.jpg");
  img.setSize(vigra::Size2D(kWidth, kHeight));
  img.setProjection(0);
  img.setHFOV(hfov);
  img.setYaw(pose.yaw);
  img.setPitch(pose.pitch);
  img.setRoll(pose.roll);
  return img;
}

// The options the scenes are optimised in: the full sphere.
inline ZerivBase::PanoramaOptions sphere() {
  ZerivBase::PanoramaOptions o;
  o.setWidth(3600, false);
  o.setHeight(1800);
  return o;
}

// For every pair of images, a grid x grid of points of the first image that the true
// transforms place inside the second one.
inline void addProjectedPoints(ZerivBase::Panorama& pano, int grid, int mode = 0) {
  const ZerivBase::PanoramaOptions options = pano.outputOptions();
  for (unsigned i = 0; i < pano.getImageCount(); ++i) {
    ZerivBase::PTools::Transform toPano;
    toPano.initImageToPano(pano.imageAt(i), options);
    for (unsigned j = i + 1; j < pano.getImageCount(); ++j) {
      ZerivBase::PTools::Transform toImage;
      toImage.initPanoToImage(pano.imageAt(j), options);
      for (int gy = 0; gy < grid; ++gy)
        for (int gx = 0; gx < grid; ++gx) {
          const double x = (gx + 0.5) * kWidth / grid;
          const double y = (gy + 0.5) * kHeight / grid;
          double px, py, x2, y2;
          if (!toPano.mapImageCoordinate(px, py, x, y) || !toImage.mapImageCoordinate(x2, y2, px, py))
            continue;
          if (x2 < 0 || y2 < 0 || x2 > kWidth - 1 || y2 > kHeight - 1) continue;
          pano.appendControlPoint(ZerivBase::ControlPoint(i, x, y, j, x2, y2, mode));
        }
    }
  }
}

// A document of the photos at their true poses with their projected points.
inline void buildScene(ZerivBase::Panorama& pano, const std::vector<Pose>& poses, double hfov, int grid = 5) {
  pano.assignOutputOptions(sphere());
  for (const Pose& p : poses) pano.appendImage(rectilinearPhoto(p, hfov));
  addProjectedPoints(pano, grid);
}

// Orientation sets: nothing for image 0, r, p, y for the others.
inline ZerivBase::OptimizeSelection positionsOnly(unsigned count) {
  ZerivBase::OptimizeSelection sel(count);
  for (unsigned i = 1; i < count; ++i) sel[i] = {"r", "p", "y"};
  return sel;
}

// A ring of overlapping photos, slightly tilted so that nothing is symmetric.
inline std::vector<Pose> ring() {
  return {{0, 0, 0}, {35, 3, 1.5}, {-33, -2, -1}, {5, 28, 2}};
}

}  // namespace optimizer_scene
