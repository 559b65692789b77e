/*
 * Sorts the plain control points by image pair, derives limits from the residuals of all pairs and
 * lists the matched points that break them. The residuals are the errors already stored in the
 * points, so these must be up to date before judgeControlPoints is called. Points are handled by
 * their number in the document's list. Overlaps are computed only once some pair has shown a
 * residual beyond the limit.
 */
#include "algorithms/optimizer/ContradictedPoints.h"

#include <algorithm>
#include <map>
#include <utility>

#include "algorithms/optimizer/ImageScale.h"
#include "algorithms/overlap/CalculateImageOverlap.h"

namespace ZerivBase {

namespace {

constexpr double kTimesMedian = 10.0;
constexpr double kShareOfPhotoSide = 0.02;
constexpr double kCeilingShareOfPhotoSide = 0.05;
constexpr unsigned int kOverlapSamples = 20;

using ImagePair = std::pair<unsigned int, unsigned int>;

// The plain points of each image pair (either order), by number.
std::map<ImagePair, std::vector<unsigned int>> pointsByPair(const PanoramaData& pano) {
  std::map<ImagePair, std::vector<unsigned int>> pairs;
  const CPVector& points = pano.allControlPoints();
  for (unsigned int k = 0; k < points.size(); ++k) {
    const ControlPoint& cp = points[k];
    if (cp.mode != 0 || cp.image1 == cp.image2) continue;
    // The smaller image number comes first, so points from 3 to 1 and from 1 to 3 share the key
    // (1, 3).
    pairs[{std::min(cp.image1, cp.image2), std::max(cp.image1, cp.image2)}].push_back(k);
  }
  return pairs;
}

// For an even count this is the upper of the two middle values: {1, 2, 3, 10} gives 3. The vector
// is taken by value because nth_element reorders it.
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
  double point;    // a point further off contradicts the panorama
  double typical;  // the median over pairs of each pair's median residual
  double ceiling;  // a typical pair further off than this is no alignment at all
};

Limits limitsOver(const PanoramaData& pano, const std::map<ImagePair, std::vector<unsigned int>>& pairs,
                  double atLeast) {
  // Each pair contributes one median however many points it has, so a pair with hundreds of points
  // weighs no more than one with five.
  std::vector<double> pairMedians;
  for (const auto& entry : pairs) pairMedians.push_back(medianError(pano, entry.second));
  unsigned int side = 0;
  for (unsigned int i = 0; i < pano.getImageCount(); ++i) {
    const vigra::Size2D size = pano.imageAt(i).getSize();
    side = std::max({side, static_cast<unsigned int>(size.x), static_cast<unsigned int>(size.y)});
  }
  // Photo pixels per panorama pixel: the tolerance is the photos', the residuals the panorama's.
  const double scale = computePanoramaScale(pano);
  const double sideInPanorama = scale > 0 ? side / scale : side;
  const double typical = median(std::move(pairMedians));
  // With a longest side of 4000 and a scale of 2 the side is 2000 panorama pixels, so the floor is
  // 40 and the ceiling 100. A typical residual of 3 gives 30 and the floor wins; one of 6 gives a
  // limit of 60.
  return {std::max({kTimesMedian * typical, kShareOfPhotoSide * sideInPanorama, atLeast}), typical,
          kCeilingShareOfPhotoSide * sideInPanorama};
}

bool matched(const ControlPoint& cp) { return cp.autoMatched != 0; }

}  // namespace

PointJudgement judgeControlPoints(const PanoramaData& pano, double atLeast) {
  PointJudgement judgement;
  const std::map<ImagePair, std::vector<unsigned int>> pairs = pointsByPair(pano);
  if (pairs.empty()) return judgement;
  const Limits limits = limitsOver(pano, pairs, atLeast);
  judgement.limit = limits.point;
  judgement.pairsMissTogether = limits.typical > limits.ceiling;

  // Most sets have no point off at all: nothing more to measure.
  struct Off {
    const ImagePair* pair;
    const std::vector<unsigned int>* points;
    bool together;
  };
  std::vector<Off> off;
  for (const auto& [pair, numbers] : pairs) {
    // The pair's median takes in points set by hand, whereas the test for single points looks at
    // matched ones only.
    const bool together = medianError(pano, numbers) > limits.point;
    const bool some = std::any_of(numbers.begin(), numbers.end(), [&](unsigned int k) {
      return matched(pano.controlPointAt(k)) && pano.controlPointAt(k).error > limits.point;
    });
    // The stored pointers lead into the map pairs, which must stay unchanged while off is in use.
    if (together || some) off.push_back({&pair, &numbers, together});
  }
  if (off.empty()) return judgement;

  CalculateImageOverlap overlap(pano);
  overlap.computeOverlaps(kOverlapSamples);
  for (const Off& o : off) {
    const bool apart = overlap.overlapBetween(o.pair->first, o.pair->second) <= 0.0;
    for (unsigned int k : *o.points) {
      const ControlPoint& cp = pano.controlPointAt(k);
      if (!matched(cp)) continue;
      if (apart) judgement.apart.push_back(k);
      if (apart || o.together || cp.error > limits.point) judgement.off.push_back(k);
    }
  }
  // The pairs were visited in order of image numbers, which leaves the point numbers unsorted.
  std::sort(judgement.off.begin(), judgement.off.end());
  std::sort(judgement.apart.begin(), judgement.apart.end());
  return judgement;
}

}  // namespace ZerivBase
