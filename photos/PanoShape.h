// The one rule that tells a spherical panorama (twice as wide as high) from a cube strip (six
// faces side by side, or stacked), shared by the panorama object, the conversion job, the
// tour writer and the viewer.
#pragma once

enum PanoShape { PanoShapeNone = 0, PanoShapeSpherical = 1, PanoShapeCubeStrip = 2 };

// An empty picture is neither: there is nothing to show or convert.
inline int panoShapeOf(long long width, long long height) {
  if (width <= 0 || height <= 0) return PanoShapeNone;
  if (width == 2 * height) return PanoShapeSpherical;
  if (width == 6 * height || height == 6 * width) return PanoShapeCubeStrip;
  return PanoShapeNone;
}

// A sphere a row or two short or long, as older files and odd optimiser widths left them: the
// width is off twice the height by at most the larger of 4 columns and half a percent of the
// width. Converting and showing take it as a full sphere; panoShapeOf keeps the exact rule.
inline bool isNearlySpherical(long long width, long long height) {
  if (width <= 0 || height <= 0) return false;
  const long long off = width > 2 * height ? width - 2 * height : 2 * height - width;
  const long long slack = width / 200 > 4 ? width / 200 : 4;
  return off <= slack;
}
