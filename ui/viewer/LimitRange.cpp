/*
 * Tests an angle against a view limit.
 */
#include "ui/viewer/LimitRange.h"

bool LimitRange::Contains(double v) const {
  return (maximum == kLimitUnset || v <= maximum) && (minimum == kLimitUnset || v >= minimum);
}

bool LimitRange::ContainsPan(double v) const {
  if (maximum > minimum) return minimum < v && v < maximum;
  // A minimum of 170 and maximum of -170 accept 175 and -175 but not 0.
  return (-180 < v && v < maximum) || (minimum < v && v < 180);
}
