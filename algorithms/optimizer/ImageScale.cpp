/*
 * Gets the scale by mapping a one-pixel diagonal step at the panorama centre back into the photo.
 */
#include "algorithms/optimizer/ImageScale.h"

#include <cmath>

#include "algorithms/PTools/Transform.h"

namespace ZerivBase {

double computeImageScale(const SrcPanoImage& image, const PanoramaOptions& options) {
  SrcPanoImage centred = image;
  centred.setRoll(0.0);
  centred.setPitch(0.0);
  centred.setYaw(0.0);
  centred.setX(0.0);
  centred.setY(0.0);
  centred.setZ(0.0);
  PTools::Transform transform;
  transform.initPanoToImage(centred, options);
  DoublePoint a;
  DoublePoint b;
  transform.mapPoint(a, DoublePoint(0.0, 0.0));
  transform.mapPoint(b, DoublePoint(1.0, 1.0));
  // The step is sqrt(2) panorama pixels long, so if it lands 3 and 4 photo pixels away the scale
  // is 5 / 1.414, about 3.54.
  return std::hypot(b.x - a.x, b.y - a.y) / std::sqrt(2.0);
}

double computePanoramaScale(const PanoramaData& pano) {
  if (pano.getImageCount() == 0) return 1.0;
  const PanoramaOptions options = pano.outputOptions();
  double scale = 0.0;
  for (unsigned int i = 0; i < pano.getImageCount(); ++i) {
    const double s = computeImageScale(pano.imageCopy(i), options);
    if (s > scale) scale = s;  // a failed mapping (NaN) does not count
  }
  // Stays 0.0 when no image gives a scale above 0.
  return scale;
}

}  // namespace ZerivBase
