/*
 * Sets panorama options to a full 360 degree equirectangular view whose height is derived from its
 * width, and tests options for that view.
 */
#include "panodata/FullSphereSize.h"

#include "panodata/PanoramaOptions.h"

namespace ZerivBase {

namespace {
constexpr int kEquirectangular = 2;
constexpr double kFullTurn = 360.0;
}  // namespace

void setFullSphereWidth(PanoramaOptions& options, unsigned int width) {
  // The projection is set first, because the width is then rounded to even as this projection
  // needs.
  if (options.projection != kEquirectangular) options.setProjection(kEquirectangular);
  options.setHorizontalFov(kFullTurn, false);
  options.setWidth(width, false);
  // The height follows the width as stored, after its rounding to even.
  options.setHeight(options.width / 2);
  options.setOutputRegion(vigra::Rect2D(0, 0, static_cast<int>(options.width),
                                        static_cast<int>(options.height)));
}

bool coversFullSphere(const PanoramaOptions& options) {
  return options.projection == kEquirectangular && options.hfov >= kFullTurn;
}

}  // namespace ZerivBase
