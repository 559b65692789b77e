// Detection as the stitch job runs it, on the given number of threads, from a grey wxImage.
// Gives the key points and the team size.
#pragma once

#include <wx/image.h>

#include <cstddef>
#include <utility>

#include "stitch/zsift/SiftDetector.h"

inline std::pair<std::size_t, int> detectOnThreads(const wxImage& img, int threads) {
  zsift::SiftDetector det(threads);
  zsift::SiftImage* in = det.NewImage(img.GetHeight(), img.GetWidth());
  for (int r = 0; r < in->rows; ++r)
    for (int c = 0; c < in->cols; ++c) in->at(r, c) = img.GetRed(c, r);
  std::size_t points = 0;
  for (const zsift::SiftFeature* f = det.Detect(*in); f; f = f->next) ++points;
  return {points, det.threads()};
}
