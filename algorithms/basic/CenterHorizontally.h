// Turns a panorama about its vertical axis so that the part of the 360 degrees its active
// images cover is centred on yaw 0.
#pragma once

#include "algorithms/PanoramaAlgorithm.h"
#include "algorithms/basic/PanoramaCoverage.h"

namespace ZerivBase {

class CenterHorizontally : public PanoramaAlgorithm {
 public:
  explicit CenterHorizontally(PanoramaData& panorama, PanoramaCoverage coverage = geometricCoverage)
      : PanoramaAlgorithm(panorama), m_coverage(std::move(coverage)) {}

  bool changesPanorama() override { return true; }

  static void centerHorizontally(PanoramaData& panorama, const PanoramaCoverage& coverage = geometricCoverage);

  // The yaw shift that centres the covered columns; false when nothing is covered.
  static bool horizontalShift(const CoverageMask& mask, int& shift);

 protected:
  bool perform() override {
    centerHorizontally(m_panorama, m_coverage);
    return true;
  }

  PanoramaCoverage m_coverage;
};

// The same angle in (-180, 180]; a value that is not finite is returned as it is.
double normalizedYaw(double degrees);

}  // namespace ZerivBase
