#include "stitch/matching/CandidateMatches.h"

#include <algorithm>

#include "stitch/WorkerTeam.h"
#include "stitch/matching/FeatureTree.h"
#include "zeriv_utils/virProgress.h"

namespace {
constexpr int kNeighbours = 3;
constexpr double kRatioLimit = 0.36;  // squared, a distance ratio of 0.6
constexpr int kProgressInterval = 25;
constexpr int kBlockPerThread = 64;
constexpr int kSearchChunk = 8;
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

void searchCandidateMatches(const FeatureTree* tree, WorkerTeam& team,
                            const std::vector<std::string>& names,
                            const std::vector<boost::shared_ptr<zsift::KeyPoint>>& kps,
                            MatchTable& table, int start, int end, virProgress* progress) {
  const int total = static_cast<int>(kps.size());
  // A block keeps every thread busy for a few milliseconds, so that a cancel is seen soon.
  const int block = kBlockPerThread * team.size();
  std::vector<int> blockIdx(static_cast<std::size_t>(block) * kNeighbours);
  std::vector<double> blockDist(blockIdx.size());
  for (int k = 0; k < total; ++k) {
    if (progress && (k + 1) % kProgressInterval == 0) {
      if (progress->IsCancelled()) break;
      progress->Update(
          start + static_cast<int>(static_cast<double>(end - start - 5) * (k + 1) / total), 1);
    }
    if (k % block == 0) {
      const int first = k;
      team.forChunks(first, std::min(total, first + block), kSearchChunk, [&](int lo, int hi) {
        for (int i = lo; i < hi; ++i) {
          const std::size_t at = static_cast<std::size_t>(i - first) * kNeighbours;
          if (tree)
            tree->search(kps[i]->descriptor.get(), kNeighbours, &blockIdx[at], &blockDist[at], 0.0);
          else
            searchFeatureTree(kps[i]->descriptor.get(), kNeighbours, &blockIdx[at], &blockDist[at],
                              0.0);
        }
      });
    }
    const int* q = &blockIdx[static_cast<std::size_t>(k % block) * kNeighbours];
    const double* d = &blockDist[static_cast<std::size_t>(k % block) * kNeighbours];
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

void searchCandidateMatches(const std::vector<std::string>& names,
                            const std::vector<boost::shared_ptr<zsift::KeyPoint>>& kps,
                            MatchTable& table, int start, int end, virProgress* progress) {
  WorkerTeam alone(1);
  searchCandidateMatches(processFeatureTree(), alone, names, kps, table, start, end, progress);
}
