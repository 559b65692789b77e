#include "stitch/matching/RansacHomographyFilter.h"

#include <algorithm>
#include <vector>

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
  refine(matches, bestInliers, bestOutliers);
  matches.swap(bestInliers);
  outliers.swap(bestOutliers);
}

// Five drawn points leave the model, and so which matches lie near the threshold, to chance:
// two seeds can keep different sets. The least-squares fit to all the inliers, repeated until
// the set holds still, gives the set the pair's matches agree on, whatever the draws were. A
// fit that loses more than a few of them was pulled by the matches at the edge; the drawn
// model stays then.
void RansacHomographyFilter::refine(const PointMatchList& matches, PointMatchList& inliers,
                                    PointMatchList& outliers) {
  constexpr int kMostRounds = 10;
  const double t2 = threshold_ * threshold_;
  const std::size_t least = inliers.size() - inliers.size() / 10;
  HomographyModel model = best_;
  PointMatchList in, out;
  std::vector<double> errors(matches.size());
  for (int round = 0; round < kMostRounds; ++round) {
    if (!model.estimate(inliers)) return;
    in.clear();
    out.clear();
    for (std::size_t k = 0; k < matches.size(); ++k) {
      const PointMatch& m = *matches[k];
      double px = 0, py = 0;
      model.transfer(m.x1, m.y1, px, py);
      errors[k] = (m.x2 - px) * (m.x2 - px) + (m.y2 - py) * (m.y2 - py);
      (errors[k] < t2 ? in : out).push_back(matches[k]);
    }
    if (in.size() < least || in.size() < static_cast<std::size_t>(kSampleSize)) return;
    const bool settled = in == inliers;
    best_ = model;
    for (std::size_t k = 0; k < matches.size(); ++k) matches[k]->error = errors[k];
    inliers.swap(in);
    outliers.swap(out);
    if (settled) return;
  }
}
