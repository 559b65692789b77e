// Evens out the brightness of a placed panorama: fits each photo's exposure and white balance
// and the lens's vignetting to its overlaps and writes them, with the output exposure, into the
// document for the remap to apply.
#pragma once

#include <cstddef>
#include <vector>

#include "algorithms/photometric/OverlapSamples.h"
#include "algorithms/photometric/PhotometricFit.h"

namespace ZerivBase {

class PanoramaData;

namespace Photometric {

struct BrightnessReport {
  std::vector<unsigned> estimated;    // active photos whose values came from the fit
  std::vector<unsigned> keptAtStart;  // active photos left at their starting values
  bool vignettingEstimated = false;
  Vignetting vignetting{1, 0, 0, 0};
  bool responseEstimated = false;
  std::vector<float> emor;  // the fitted response where it was estimated
  double outputExposure = 0.0;
  std::size_t samples = 0;
  double rmsBefore = 0.0, rmsAfter = 0.0;
};

// pictures[i]: a small copy of photo i as its file stores it (null: none); startEev[i]: its
// starting exposure value (empty: 0 for all). Every active photo gets Eev, Er and Eb of its own;
// the lenses their Vb..Vd; the output exposure the mean Eev of the active photos.
BrightnessReport evenBrightness(PanoramaData& pano, const std::vector<const SamplePicture*>& pictures,
                                const std::vector<double>& startEev);

// The exposure value of a shot: log2(N^2 / t) - log2(ISO / 100); NaN where one is not positive.
double exposureValueOf(double exposureTime, double fNumber, double iso);

}  // namespace Photometric
}  // namespace ZerivBase
