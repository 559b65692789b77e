/*
 * Piecewise linear, meeting at 1.0: -2.5 gives 0.5.
 */
#include "ui/raw/RawBrightness.h"

#include <algorithm>

double rawBrightness(double v) {
  // -4.95 would give 0.01; the floor makes it 0.02.
  if (v < 0) return std::max(0.02, (v + 5.0) / 5.0);
  if (v > 0) return 1.0 + 1.8 * v;  // 5.0 still gives 10.0
  return 1.0;
}
