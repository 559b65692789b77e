/*
 * Builds one image-to-panorama transform per image, maps both ends of each plain point and stores
 * their distance as its error. The work is done on a copy of the points, whose errors are handed
 * back in one go at the end.
 */
#include "algorithms/optimizer/ControlPointResiduals.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "algorithms/PTools/Transform.h"

namespace ZerivBase {

void measureControlPointErrors(PanoramaData& pano) {
  const PanoramaOptions options = pano.outputOptions();
  std::vector<std::unique_ptr<PTools::Transform>> toPano;
  for (unsigned int i = 0; i < pano.getImageCount(); ++i) {
    toPano.push_back(std::make_unique<PTools::Transform>());
    toPano.back()->initImageToPano(pano, i, options, vigra::Diff2D(0, 0));
  }
  // An equirectangular panorama of a whole turn closes on itself.
  const double width = options.width;
  const bool closes = options.projection == 2 && options.hfov >= 360.0;
  CPVector points = pano.allControlPoints();
  for (ControlPoint& cp : points) {
    if (cp.mode != 0) continue;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (cp.image1 >= toPano.size() || cp.image2 >= toPano.size() ||
        !toPano[cp.image1]->mapImageCoordinate(x1, y1, cp.x1, cp.y1) ||
        !toPano[cp.image2]->mapImageCoordinate(x2, y2, cp.x2, cp.y2)) {
      cp.error = std::numeric_limits<double>::max();
      continue;
    }
    double dx = std::fabs(x1 - x2);
    // The shorter way round counts: at width 1000, ends at 10 and 990 are 980 apart directly but
    // 20 across the seam. The fmod brings differences of more than one turn into range first.
    if (closes) dx = std::fmod(dx, width), dx = std::min(dx, width - dx);
    cp.error = std::hypot(dx, y1 - y2);
  }
  pano.copyErrors(points);
}

}  // namespace ZerivBase
