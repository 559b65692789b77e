// A small grey copy of the picture a photo's feature points were detected on, kept with the
// points: the matcher compares photos by it where points alone cannot tell what they show.
#pragma once

#include <vector>

struct DetectionLook {
  int width = 0, height = 0;
  double scale = 1.0;        // look pixels per detection pixel
  std::vector<float> grey;   // row by row, 0..255
};
