/*
 * Finds the smallest view, symmetric about the panorama's centre, that holds the set cells of the
 * coverage mask, counting one mask cell as one degree.
 */
#include "algorithms/overlap/PanoramaFieldOfView.h"

#include <algorithm>
#include <cstdlib>


namespace ZerivBase {

std::pair<double, double> calcPanoramaFieldOfView(const PanoramaData& panorama, const PanoramaCoverage& coverage) {
  const PanoramaOptions& options = panorama.outputOptions();
  const auto own = [&options] { return std::make_pair(options.hfov, options.getVerticalFov()); };
  if (panorama.getImageCount() == 0) return own();
  const CoverageMask mask = coverage(panorama, panorama.getActiveImageSet());
  int minX = mask.width(), maxX = -1, minY = mask.height(), maxY = -1;
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x)
      if (mask(x, y) != 0) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  // No cell was set, so the minima and maxima hold no extent to measure.
  if (maxX < 0) return own();
  const int cx = coverageWidth / 2, cy = coverageHeight / 2;
  // The farther side counts twice: cells reaching 100 left and 40 right of the centre give 200,
  // not 140.
  return {2.0 * std::max(std::abs(maxX - cx), std::abs(minX - cx)),
          2.0 * std::max(std::abs(maxY - cy), std::abs(minY - cy))};
}

}  // namespace ZerivBase
