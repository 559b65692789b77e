#include "algorithms/basic/PanoramaCoverage.h"

#include "algorithms/PTools/Transform.h"
#include "zeriv_utils/utils.h"

namespace ZerivBase {

PanoramaOptions coverageOptions() {
  PanoramaOptions options;
  options.setHorizontalFov(360);
  options.setProjection(2);
  options.setWidth(coverageWidth);
  options.setHeight(coverageHeight);
  return options;
}

CoverageMask geometricCoverage(const PanoramaData& panorama, const UIntSet& images) {
  CoverageMask mask(coverageWidth, coverageHeight, static_cast<unsigned char>(0));
  const PanoramaOptions options = coverageOptions();
  for (unsigned int i : images) {
    if (i >= panorama.getImageCount()) continue;
    const SrcPanoImage image = panorama.imageCopy(i);
    PTools::Transform toImage;
    toImage.initPanoToImage(image, options);
    for (int y = 0; y < coverageHeight; ++y)
      for (int x = 0; x < coverageWidth; ++x) {
        double sx = 0.0, sy = 0.0;
        if (toImage.mapImageCoordinate(sx, sy, x, y) &&
            image.isInsideCropArea(zeriv_utils::roundToNearestInt(sx), zeriv_utils::roundToNearestInt(sy)))
          mask(x, y) = 255;
      }
  }
  return mask;
}

}  // namespace ZerivBase
