// Carries a mask polygon through a coordinate transform.
#pragma once

#include "algorithms/PTools/Transform.h"
#include "panodata/Mask.h"

namespace ZerivBase {

// Maps every corner; corners that cannot be mapped are dropped, the rest keep their order.
// The box is recomputed.
void transformPolygon(ImageMask& mask, const PTools::Transform& transform);

}  // namespace ZerivBase
