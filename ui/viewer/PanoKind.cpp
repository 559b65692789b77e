#include "ui/viewer/PanoKind.h"

int ChoosePanoKind(int requested, int width, int height, int previous) {
  if (requested != 0) return requested;
  if (width > 0 && width == 2 * height) return kPanoSphere;
  if (width > 0 && height > 0 && (width == 6 * height || height == 6 * width)) return kPanoCube;
  return previous;
}
