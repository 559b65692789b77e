/*
 * Rebuilds a mask polygon from the corners that a transform can map, which leaves no corners when
 * it can map none.
 */
#include "algorithms/masks/MaskTransform.h"

#include <vector>

namespace ZerivBase {

void transformPolygon(ImageMask& mask, const PTools::Transform& transform) {
  std::vector<DoublePoint> mapped;
  mapped.reserve(mask.points().size());
  for (const DoublePoint& p : mask.points()) {
    DoublePoint q;
    if (transform.mapImageCoordinate(q.x, q.y, p.x, p.y)) mapped.push_back(q);
  }
  mask.setPoints(mapped);
  mask.calcBoundingBox();
}

}  // namespace ZerivBase
