/*
 * Chooses a panorama kind from image dimensions when none is given.
 */
#include "ui/viewer/PanoKind.h"

#include "photos/PanoShape.h"

int ChoosePanoKind(int requested, int width, int height, int previous) {
  if (requested != 0) return requested;
  if (width > 0 && width == 2 * height) return kPanoSphere;
  if (width > 0 && height > 0 && (width == 6 * height || height == 6 * width)) return kPanoCube;
  return previous;
}

int ShownPanoKind(int kind, int width, int height) {
  // Only a picture of no kind and with positive sides reaches the looser shape test.
  if (kind != kPanoNone || width <= 0 || height <= 0) return kind;
  return isNearlySpherical(width, height) ? kPanoSphere : kPanoNone;
}
