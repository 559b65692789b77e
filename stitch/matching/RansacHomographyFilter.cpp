#include "stitch/matching/RansacHomographyFilter.h"

#include <algorithm>

int RansacHomographyFilter::draw() {
  const int r = source_ ? source_() : random_();
  return std::clamp(r, 0, RansacRandom::kMax);
}

void RansacHomographyFilter::filterMatchesRansac(PointMatchList& matches,
                                                 PointMatchList& outliers) {
  outliers.clear();
  if (matches.size() < static_cast<std::size_t>(kSampleSize)) {
    outliers.swap(matches);
    return;
  }
  const double t2 = threshold_ * threshold_;
  std::size_t bestCount = 0;
  PointMatchList bestInliers, bestOutliers;
  HomographyModel model;
  model.computeCentroids(matches);

  for (int it = 0; it < iterations_; ++it) {
    PointMatchList rest = matches;
    PointMatchList sample;
    PointMatchList out;
    for (int k = 0; k < kSampleSize; ++k) {
      const auto index = static_cast<std::size_t>(
          static_cast<double>(draw()) * static_cast<double>(rest.size() - 1) / 32767.0);
      sample.push_back(rest[index]);
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(index));
    }
    if (!model.estimate(sample)) continue;
    // Five points can bend a least-squares fit towards a wrong one among them, so the drawn
    // matches face the same test as the rest; drawn inliers stay first.
    PointMatchList in;
    auto test = [&](const PointMatchPtr& m) {
      double px = 0, py = 0;
      model.transfer(m->x1, m->y1, px, py);
      const double e = (m->x2 - px) * (m->x2 - px) + (m->y2 - py) * (m->y2 - py);
      m->error = e;
      (e < t2 ? in : out).push_back(m);
    };
    for (const auto& m : sample) test(m);
    for (const auto& m : rest) test(m);
    if (in.size() > bestCount) {
      bestCount = in.size();
      best_ = model;
      bestInliers = in;
      bestOutliers = out;
    }
    if (out.empty()) break;
  }
  if (bestCount == 0) {
    outliers.swap(matches);  // no fit found an inlier
    return;
  }
  matches.swap(bestInliers);
  outliers.swap(bestOutliers);
}
