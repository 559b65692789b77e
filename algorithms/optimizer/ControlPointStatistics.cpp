/*
 * Collects control-point errors, or the distances of the points from their image centres, in one
 * running accumulator. The quantiles need the whole sorted list, so the radial variant also keeps
 * each distance.
 */
#include "algorithms/optimizer/ControlPointStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ZerivBase {
namespace {

// Welford's running mean and sum of squared deviations.
struct RunningStats {
  // min can only fall from minStart and max only rise from 0, so these starting values are what an
  // empty set reports.
  RunningStats(double minStart) : min(minStart) {}

  void add(double x) {
    ++count;
    const double delta = x - mean;
    mean += delta / count;
    // One factor uses the old mean and the other the new one. For 2 and then 4, delta is 2, the
    // mean becomes 3 and sum 2, which gives a variance of 2.
    sum += delta * (x - mean);
    if (x > max) max = x;
    if (x < min) min = x;
  }
  // An unbiased variance needs two values; fewer give 0.
  double variance() const { return count < 2 ? 0.0 : sum / (count - 1); }

  double min;
  double max = 0.0;
  double mean = 0.0;
  double sum = 0.0;
  long count = 0;
};

// Both axes are divided by half the height, so the result does not depend on resolution. The
// corner of a 4000 x 3000 image lies at about 1.67.
double radius(const SrcPanoImage& img, double x, double y) {
  const double w = img.getSize().width();
  const double h = img.getSize().height();
  return std::hypot((x - w / 2.0) / (h / 2.0), (y - h / 2.0) / (h / 2.0));
}

}  // namespace

void computeControlPointErrorStats(const PanoramaData& pano, double& min, double& max, double& mean,
                                   double& var, int imageFilter) {
  RunningStats stats(1000000.0);
  for (const ControlPoint& cp : pano.allControlPoints()) {
    if (imageFilter >= 0 && !(cp.image1 == static_cast<unsigned>(imageFilter) &&
                              cp.image2 == static_cast<unsigned>(imageFilter)))
      continue;
    stats.add(cp.error);
  }
  min = stats.min;
  max = stats.max;
  mean = stats.mean;
  var = stats.variance();
}

void computeControlPointRadialStats(const PanoramaData& pano, double& min, double& max, double& mean,
                                    double& var, double& q10, double& q90) {
  RunningStats stats(1000.0);
  std::vector<double> radii;
  const unsigned int count = pano.getImageCount();
  for (const ControlPoint& cp : pano.allControlPoints()) {
    if (cp.image1 >= count || cp.image2 >= count) continue;
    const double r1 = radius(pano.imageAt(cp.image1), cp.x1, cp.y1);
    const double r2 = radius(pano.imageAt(cp.image2), cp.x2, cp.y2);
    radii.push_back(r1);
    radii.push_back(r2);
    stats.add(r1);
    stats.add(r2);
  }
  min = stats.min;
  max = stats.max;
  mean = stats.mean;
  var = stats.variance();
  if (radii.empty()) {
    q10 = q90 = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  std::sort(radii.begin(), radii.end());
  const std::size_t n = radii.size();
  // Rounding down keeps both indices inside the list: 25 radii give elements 2 and 22.
  q10 = radii[static_cast<std::size_t>(std::floor(n * 0.1))];
  q90 = radii[static_cast<std::size_t>(std::floor(n * 0.9))];
}

}  // namespace ZerivBase
