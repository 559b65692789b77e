#include "stitch/jobs/PanoramaSize.h"

#include "panodata/Panorama.h"
#include "settings/SavePanoConf.h"
#include "stitch/steps/StitchDocument.h"

#include <algorithm>
#include <cmath>

namespace pano_size {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Pixels per radian at the photo's centre.
double centreFocalPixels(int projection, double hfovDegrees, double width) {
  const double hfov = hfovDegrees * kPi / 180.0;
  if (hfov <= 0 || width <= 0) return 0;
  // Rectilinear photos are the only ones whose scale at the centre is not width / angle.
  if (projection == 0) return hfov < kPi ? width / 2 / std::tan(hfov / 2) : 0;
  return width / hfov;
}

}  // namespace

SphereSize proposedSphere(const SavePanoConf& conf) {
  int height = conf.SaveHeight;
  if (height < kMinHeight) height = kInvalidReplacement;
  height = std::min(height, kMaxSphereHeight);
  return {2 * height, height};
}

SphereSize fullSphere(StitchDocument& document) {
  const ZerivBase::Panorama* pano = document.Available() ? document.GetPanorama() : nullptr;
  if (!pano) return {};
  double focal = 0;
  for (unsigned i : pano->getActiveImageSet()) {
    const auto& image = pano->imageAt(i);
    focal = std::max(focal, centreFocalPixels(image.getProjection(), image.getHFOV(),
                                              image.getSize().width()));
  }
  if (focal <= 0) return {};
  const double circumference = std::ceil(2 * kPi * focal);
  const int height = static_cast<int>(
      std::clamp(std::ceil(circumference / 2), double(kMinHeight), double(kMaxSphereHeight)));
  return {2 * height, height};
}

bool isSphereWidth(long long width) {
  return width >= 2 * kMinHeight && width <= 2LL * kMaxSphereHeight && width % 2 == 0;
}

}  // namespace pano_size
