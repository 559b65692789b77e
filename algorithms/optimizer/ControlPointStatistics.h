// Statistics of the control points: the errors left after optimisation and how far the points
// lie from the image centres.
#pragma once

#include "panodata/PanoramaData.h"

namespace ZerivBase {

// Over every control point (imageFilter below 0), or over the points whose two images are
// both imageFilter. With no point: min 1000000, max 0, mean 0; the variance is 0 for fewer
// than two points.
void computeControlPointErrorStats(const PanoramaData& pano, double& min, double& max, double& mean,
                                   double& var, int imageFilter = -1);

// Over both ends of every point, the distance from the image centre in half image heights, and
// its 10 % and 90 % quantiles. With no point: min 1000, max 0, mean 0, variance 0 and both
// quantiles NaN.
void computeControlPointRadialStats(const PanoramaData& pano, double& min, double& max, double& mean,
                                    double& var, double& q10, double& q90);

}  // namespace ZerivBase
