// The horizontal and vertical field of view that the active images cover, measured from the
// panorama's centre; meant for a panorama that has just been centred.
#pragma once

#include <utility>

#include "algorithms/basic/PanoramaCoverage.h"

namespace ZerivBase {

// (horizontal, vertical) in degrees; the output options' own values when nothing is covered.
std::pair<double, double> calcPanoramaFieldOfView(const PanoramaData& panorama,
                                                  const PanoramaCoverage& coverage = geometricCoverage);

}  // namespace ZerivBase
