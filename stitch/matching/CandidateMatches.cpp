#include "stitch/matching/CandidateMatches.h"

#include "stitch/matching/FeatureTree.h"
#include "zeriv_utils/virProgress.h"

namespace {
constexpr int kNeighbours = 3;
constexpr double kRatioLimit = 0.36;  // squared, a distance ratio of 0.6
constexpr int kProgressInterval = 25;
}  // namespace

MatchTable::MatchTable(int imageCount)
    : n_(imageCount), lists_(static_cast<std::size_t>(imageCount) * imageCount) {}

PointMatchList& MatchTable::at(int a, int b) {
  return lists_[static_cast<std::size_t>(a) * n_ + b];
}

void MatchTable::add(const std::vector<std::string>& names,
                     const std::vector<boost::shared_ptr<zsift::KeyPoint>>& kps, int p, int q,
                     double distP, double distNext) {
  const int a = kps[p]->imageIndex;
  const int b = kps[q]->imageIndex;
  if (a == b) return;
  auto m = boost::shared_ptr<PointMatch>(new PointMatch(kps[p], kps[q], distP, distNext));
  m->name1 = names[p];
  m->name2 = names[q];
  for (const auto& r : at(b, a)) {
    if (r->detX1 == m->detX2 && r->detY1 == m->detY2 && r->detX2 == m->detX1 &&
        r->detY2 == m->detY1)
      return;
  }
  at(a, b).push_back(m);
}

void searchCandidateMatches(const std::vector<std::string>& names,
                            const std::vector<boost::shared_ptr<zsift::KeyPoint>>& kps,
                            MatchTable& table, int start, int end, virProgress* progress) {
  const int total = static_cast<int>(kps.size());
  for (int k = 0; k < total; ++k) {
    if (progress && (k + 1) % kProgressInterval == 0) {
      if (progress->IsCancelled()) break;
      progress->Update(
          start + static_cast<int>(static_cast<double>(end - start - 5) * (k + 1) / total), 1);
    }
    int q[kNeighbours];
    double d[kNeighbours];
    searchFeatureTree(kps[k]->descriptor.get(), kNeighbours, q, d, 0.0);
    if (q[0] <= k) continue;  // found from the earlier point already, or missing
    if (d[0] / d[1] <= kRatioLimit) {
      table.add(names, kps, k, q[0], d[0], d[1]);
    } else if (q[1] >= 0 && d[1] / d[2] <= kRatioLimit) {
      // Two near neighbours, clearly nearer than the third: the feature is in two images.
      table.add(names, kps, k, q[0], d[0], d[1]);
      table.add(names, kps, k, q[1], d[1], d[2]);
    }
  }
}
