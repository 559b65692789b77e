#include "stitch/matching/CropPixels.h"

#include "stitch/matching/FisheyeFeatureTransform.h"

namespace {
constexpr int kCircularFisheye = 2;
}

void toCropPixels(const DetectionParams& params, std::vector<ZerivBase::ControlPoint>& points) {
  const double scaleX = params.cropWidth > 0 ? static_cast<double>(params.width) / params.cropWidth : params.scale;
  const double scaleY = params.cropHeight > 0 ? static_cast<double>(params.height) / params.cropHeight : params.scale;
  for (auto& cp : points) {
    if (params.imageType == kCircularFisheye) {
      const float fov = static_cast<float>(params.hfov);
      FisheyeFeatureTransform::ToFisheye(cp.x1, cp.y1, cp.x1, cp.y1, fov, params.width, params.height);
      FisheyeFeatureTransform::ToFisheye(cp.x2, cp.y2, cp.x2, cp.y2, fov, params.width, params.height);
    }
    // Detection pixel j covers crop pixels j / s to (j + 1) / s: its centre lies at
    // (j + 0.5) / s - 0.5, not at j / s, which puts every point a pixel or two off.
    cp.x1 = (cp.x1 + 0.5) / scaleX - 0.5;
    cp.y1 = (cp.y1 + 0.5) / scaleY - 0.5;
    cp.x2 = (cp.x2 + 0.5) / scaleX - 0.5;
    cp.y2 = (cp.y2 + 0.5) / scaleY - 0.5;
  }
}
