// The one rule that tells a spherical panorama (twice as wide as high) from a cube strip (six
// faces side by side, or stacked), shared by the panorama object and the conversion job.
#pragma once

enum PanoShape { PanoShapeNone = 0, PanoShapeSpherical = 1, PanoShapeCubeStrip = 2 };

// An empty picture is neither: there is nothing to show or convert.
inline int panoShapeOf(long long width, long long height) {
  if (width <= 0 || height <= 0) return PanoShapeNone;
  if (width == 2 * height) return PanoShapeSpherical;
  if (width == 6 * height || height == 6 * width) return PanoShapeCubeStrip;
  return PanoShapeNone;
}
