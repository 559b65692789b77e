// What the viewer knows of its window for mapping points to directions: the viewport in
// window (mouse) units and its aspect.
#pragma once

#include <optional>

#include "ui/viewer/ViewAngles.h"

struct ViewGeometry {
  int width = 0;
  int height = 0;
  double aspect = 1;

  bool HasSize() const { return width > 0 && height > 0; }

  // Takes a new client size; a zero or negative size keeps the last good one.
  bool Resize(int w, int h);
};

// The panorama angles of the ray through window point (x, y) for `view` plus `offset`: yaw
// is the image column as an angle from the left edge in (-180, 180], pitch the row as an
// angle from the top in [0, 180]; the result's fov is the view's. Nothing before the window
// has a size.
std::optional<ViewAngles> ScreenToYawPitch(const ViewGeometry& geometry, const ViewAngles& view,
                                           double x, double y, const ViewAngles& offset);
