// How right a stitched set of rendered photos came out against the poses it was rendered
// with: which photos were placed (the largest group), how far each is off, and how many of the
// control points left the true poses put more than 5 px from where they were matched.
#pragma once

#include "bench/common/ClearSky.h"
#include "panodata/Panorama.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <vector>

namespace set_score {

struct Score {
  std::size_t photos = 0;
  std::set<unsigned> placed;
  std::size_t points = 0;
  std::size_t wrongPoints = 0;
  double meanError = 0, maxError = 0;  // degrees, over the placed photos
};

inline Score score(const ZerivBase::Panorama& pano, const std::vector<std::set<unsigned>>& groups,
                   const std::vector<clear_sky::Pose>& truth, int width, int height, double hfov) {
  Score s;
  s.photos = pano.getImageCount();
  if (groups.empty()) {
    for (unsigned i = 0; i < s.photos; ++i) s.placed.insert(i);
  } else {
    s.placed = *std::max_element(groups.begin(), groups.end(),
                                 [](const std::set<unsigned>& a, const std::set<unsigned>& b) { return a.size() < b.size(); });
  }
  for (const ZerivBase::ControlPoint& cp : pano.allControlPoints()) {
    ++s.points;
    if (clear_sky::trueDistance(truth, cp.image1, cp.x1, cp.y1, cp.image2, cp.x2, cp.y2, width, height, hfov) > 5)
      ++s.wrongPoints;
  }
  std::vector<clear_sky::Pose> wanted, found;
  for (unsigned i : s.placed) {
    wanted.push_back(truth[i]);
    found.push_back({pano.imageAt(i).getYaw(), pano.imageAt(i).getPitch(), pano.imageAt(i).getRoll()});
  }
  if (wanted.size() < 2) return s;
  const std::vector<double> errors = clear_sky::rotationErrors(wanted, found);
  s.meanError = std::accumulate(errors.begin(), errors.end(), 0.0) / errors.size();
  s.maxError = *std::max_element(errors.begin(), errors.end());
  return s;
}

}  // namespace set_score
