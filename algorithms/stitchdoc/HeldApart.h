// What held a loop of photos open once the optimiser had run: a photo left out of the
// panorama, or a pair of photos whose points were dropped, and by how much.
#pragma once

struct HeldApart {
  unsigned first = 0, second = 0;  // the photos of the pair; a photo left out has both the same
  double pixels = 0.0;             // how far apart its points held the others (photo pixels)
  bool photoLeftOut() const { return first == second; }
};
