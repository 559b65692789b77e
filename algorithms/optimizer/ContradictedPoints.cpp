#include "algorithms/optimizer/ContradictedPoints.h"

#include <algorithm>
#include <map>
#include <utility>

#include "algorithms/optimizer/ImageScale.h"
#include "algorithms/overlap/CalculateImageOverlap.h"

namespace ZerivBase {

namespace {

constexpr double kTimesMedian = 5.0;
constexpr double kShareOfPhotoSide = 0.01;
constexpr double kPairTimesAbsolute = 3.0;
constexpr unsigned int kOverlapSamples = 20;

using ImagePair = std::pair<unsigned int, unsigned int>;

// The plain points of each image pair (either order), by number.
std::map<ImagePair, std::vector<unsigned int>> pointsByPair(const PanoramaData& pano) {
  std::map<ImagePair, std::vector<unsigned int>> pairs;
  const CPVector& points = pano.allControlPoints();
  for (unsigned int k = 0; k < points.size(); ++k) {
    const ControlPoint& cp = points[k];
    if (cp.mode != 0 || cp.image1 == cp.image2) continue;
    pairs[{std::min(cp.image1, cp.image2), std::max(cp.image1, cp.image2)}].push_back(k);
  }
  return pairs;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

double medianError(const PanoramaData& pano, const std::vector<unsigned int>& numbers) {
  std::vector<double> errors;
  for (unsigned int k : numbers) errors.push_back(pano.controlPointAt(k).error);
  return median(std::move(errors));
}

struct Limits {
  double point;  // a point further off contradicts the panorama
  double pair;   // true points are never this far off together, whatever the others do
};

Limits limitsOver(const PanoramaData& pano, const std::map<ImagePair, std::vector<unsigned int>>& pairs) {
  std::vector<double> pairMedians;
  for (const auto& entry : pairs) pairMedians.push_back(medianError(pano, entry.second));
  unsigned int side = 0;
  for (unsigned int i = 0; i < pano.getImageCount(); ++i) {
    const vigra::Size2D size = pano.imageAt(i).getSize();
    side = std::max({side, static_cast<unsigned int>(size.x), static_cast<unsigned int>(size.y)});
  }
  // Photo pixels per panorama pixel: the tolerance is the photos', the residuals the panorama's.
  const double scale = computePanoramaScale(pano);
  const double absolute = scale > 0 ? kShareOfPhotoSide * side / scale : kShareOfPhotoSide * side;
  const double point = std::max(kTimesMedian * median(std::move(pairMedians)), absolute);
  return {point, kPairTimesAbsolute * absolute};
}

bool matched(const ControlPoint& cp) { return cp.autoMatched != 0; }

}  // namespace

double contradictionLimit(const PanoramaData& pano) { return limitsOver(pano, pointsByPair(pano)).point; }

std::vector<unsigned int> contradictedPoints(const PanoramaData& pano) {
  const std::map<ImagePair, std::vector<unsigned int>> pairs = pointsByPair(pano);
  if (pairs.empty()) return {};
  const Limits limits = limitsOver(pano, pairs);

  // Most sets have no point off at all: nothing more to measure.
  struct Off {
    const ImagePair* pair;
    const std::vector<unsigned int>* points;
    bool together;
  };
  std::vector<Off> off;
  for (const auto& [pair, numbers] : pairs) {
    const double m = medianError(pano, numbers);
    const bool together = m > limits.point || m > limits.pair;
    const bool some = std::any_of(numbers.begin(), numbers.end(), [&](unsigned int k) {
      return matched(pano.controlPointAt(k)) && pano.controlPointAt(k).error > limits.point;
    });
    if (together || some) off.push_back({&pair, &numbers, together});
  }
  if (off.empty()) return {};

  std::vector<unsigned int> chosen;
  CalculateImageOverlap overlap(pano);
  overlap.computeOverlaps(kOverlapSamples);
  for (const Off& o : off) {
    const bool wholePair = o.together || overlap.overlapBetween(o.pair->first, o.pair->second) <= 0.0;
    for (unsigned int k : *o.points) {
      const ControlPoint& cp = pano.controlPointAt(k);
      if (matched(cp) && (wholePair || cp.error > limits.point)) chosen.push_back(k);
    }
  }
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

}  // namespace ZerivBase
