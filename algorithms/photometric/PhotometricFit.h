// The robust fit of each photo's exposure and white balance and each lens's radial vignetting
// to pixel pairs of the overlaps. A pixel value is the response curve of scene radiance times
// the vignetting factor, the white balance and 2^-Eev; the fit asks that each pair agree.
#pragma once

#include <array>
#include <vector>

#include "algorithms/photometric/OverlapSamples.h"
#include "algorithms/photometric/ResponseCurves.h"

namespace ZerivBase {
namespace Photometric {

struct PhotoExposure {
  double eev = 0.0;
  double whiteBalanceRed = 1.0;
  double whiteBalanceBlue = 1.0;
};

// Va..Vd; Va stays 1.
using Vignetting = std::array<double, 4>;

struct FitSetup {
  std::vector<PhotoExposure> start;  // one per photo
  std::vector<unsigned> lensOf;      // one per photo; empty: all one lens
  unsigned reference = 0;            // held at its start
  // Photos whose start is a measurement (the camera's own exposure): a faint pull toward it
  // settles what the pixels leave open, the trade of the curve's shape against the exposures.
  std::vector<bool> startMeasured;   // one per photo; empty: none
  double huberSigma = 2.0 / 255.0;   // in normalised pixel values
  LUT response;                      // the camera's curve over [0, 1]; empty: linear
  // With five values the curve is the EMoR one of these parameters instead, and they are fitted
  // too where the photos' exposures span at least responseSpan EV.
  std::vector<float> emor;
  double responseSpan = 1.0;
  // Where every curve fitted falls somewhere, one more fit with a cost on each fall.
  bool curveMustRise = true;
  bool fitVignetting = true;
  // Largest squared radius inside any frame, where the falloff must stay within [0, 1].
  double frameRadius2 = 1.0;
  unsigned minSamples = 30;          // fewer: the photo keeps its start
  double maxEevShift = 8.0;
  double minWhiteBalance = 0.5, maxWhiteBalance = 2.0;
};

struct FitResult {
  std::vector<PhotoExposure> photos;
  std::vector<bool> estimated;        // false: kept at the start (the reference is estimated)
  std::vector<unsigned> sampleCount;  // samples each photo took part in
  std::vector<Vignetting> lenses;     // one per lens; {1, 0, 0, 0} where not estimated
  std::vector<bool> vignettingEstimated;
  std::vector<float> emor;  // the EMoR parameters the photos were fitted with
  bool responseEstimated = false;
  double rmsBefore = 0.0, rmsAfter = 0.0;  // over the samples used, normalised values
  int iterations = 0;
};

// The falloff 1 + b r^2 + c r^4 + d r^6 lies within [0, 1] for r^2 in [0, maxRadius2].
bool plausibleFalloff(const Vignetting& v, double maxRadius2);

FitResult fitPhotometric(const std::vector<OverlapSample>& samples, const FitSetup& setup);

}  // namespace Photometric
}  // namespace ZerivBase
