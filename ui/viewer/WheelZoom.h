// Turns mouse-wheel rotation into zoom steps of 5 % of the fov, one notch per mouse event.
#pragma once

class WheelZoom {
 public:
  // Adds `rotation`; returns the fov step for this event (0 when less than a notch is
  // waiting). `delta` is one notch, 120 when the event gives 0.
  double Feed(int rotation, int delta, double fov);

 private:
  int m_accumulated = 0;
};
