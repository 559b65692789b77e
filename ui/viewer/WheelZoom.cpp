/*
 * Collects wheel rotation and pays out at most one notch per call; the rest waits for later calls.
 */
#include "ui/viewer/WheelZoom.h"

#include <cstdlib>

double WheelZoom::Feed(int rotation, int delta, double fov) {
  m_accumulated += rotation;
  const int d = delta == 0 ? 120 : delta;
  if (std::abs(m_accumulated) < d) return 0;
  if (m_accumulated < 0) {
    m_accumulated += d;
    return 0.05 * fov;
  }
  m_accumulated -= d;
  return -0.05 * fov;
}
