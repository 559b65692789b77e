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
  std::vector<unsigned> startNotBelieved;  // photos whose start the pixels contradict
  bool vignettingEstimated = false;
  Vignetting vignetting{1, 0, 0, 0};
  bool responseEstimated = false;
  std::vector<float> emor;  // the fitted response where it was estimated
  double outputExposure = 0.0;
  std::size_t samples = 0;
  double rmsBefore = 0.0, rmsAfter = 0.0;
};

struct BrightnessOptions {
  // The camera's curve fitted from the overlaps' own pairs too, not only across an exposure
  // span, and held to curves that rise throughout.
  bool fitResponseFromPairs = true;
  // A starting exposure the photo's pixels contradict is not believed, and the output exposure
  // is the median of the photos whose start agrees.
  bool checkStartExposures = true;
  // The starts believed are measurements the fit leans on where the pixels leave a choice.
  bool trustStartExposures = true;
};

// pictures[i]: a small copy of photo i as its file stores it (null: none); startEev[i]: its
// starting exposure value (empty: 0 for all). Every active photo gets Eev, Er and Eb of its own;
// the lenses their Vb..Vd; the output exposure the median Eev of the active photos whose start
// was believed (with checkStartExposures off, the mean of all).
BrightnessReport evenBrightness(PanoramaData& pano, const std::vector<const SamplePicture*>& pictures,
                                const std::vector<double>& startEev, const BrightnessOptions& options = {});

// The exposure value of a shot: log2(N^2 / t) - log2(ISO / 100); NaN where one is not positive.
double exposureValueOf(double exposureTime, double fNumber, double iso);

}  // namespace Photometric
}  // namespace ZerivBase
