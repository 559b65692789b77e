#include "stitch/matching/CandidateMatches.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "stitch/WorkerTeam.h"
#include "stitch/matching/FeatureTree.h"
#include "zeriv_utils/virProgress.h"

namespace {
constexpr int kNeighbours = 3;
constexpr double kRatioLimit = 0.36;  // squared, a distance ratio of 0.6
constexpr int kProgressInterval = 25;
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
  // Helpers search chunks of key points ahead; this thread makes the matches in key-point
  // order as the chunks come in, and searches chunks itself while it would wait. No thread
  // waits for the others between chunks, so one that the machine holds up delays little.
  const int chunks = (total + kSearchChunk - 1) / kSearchChunk;
  std::vector<int> nearest(static_cast<std::size_t>(total) * kNeighbours);
  std::vector<double> dists(nearest.size());
  std::vector<std::atomic<bool>> searched(chunks);
  std::atomic<int> nextChunk{0};
  std::atomic<bool> stop{false};
  auto searchNextChunk = [&] {
    if (stop.load(std::memory_order_relaxed)) return false;
    const int c = nextChunk.fetch_add(1, std::memory_order_relaxed);
    if (c >= chunks) return false;
    for (int i = c * kSearchChunk; i < std::min(total, (c + 1) * kSearchChunk); ++i) {
      const std::size_t at = static_cast<std::size_t>(i) * kNeighbours;
      // The search measures in double.
      double query[zsift::KeyPoint::kDescriptorLength] = {};
      const int length = std::min(kps[i]->GetDescriptorLength(), zsift::KeyPoint::kDescriptorLength);
      std::copy(kps[i]->descriptor.get(), kps[i]->descriptor.get() + length, query);
      if (tree)
        tree->search(query, kNeighbours, &nearest[at], &dists[at], 0.0);
      else
        searchFeatureTree(query, kNeighbours, &nearest[at], &dists[at], 0.0);
    }
    searched[c].store(true, std::memory_order_release);
    return true;
  };
  std::atomic<bool> failed{false};
  struct StopOnExit {
    std::atomic<bool>& stop;
    ~StopOnExit() { stop.store(true); }
  };
  const std::thread::id owner = std::this_thread::get_id();
  team.run([&] {
    if (std::this_thread::get_id() != owner) {
      try {
        while (searchNextChunk()) {
        }
      } catch (...) {
        failed.store(true);
        throw;
      }
      return;
    }
    StopOnExit guard{stop};  // helpers end with this thread, also on an error
    for (int k = 0; k < total; ++k) {
      if (progress && (k + 1) % kProgressInterval == 0) {
        if (progress->IsCancelled()) break;
        progress->Update(
            start + static_cast<int>(static_cast<double>(end - start - 5) * (k + 1) / total), 1);
      }
      const int chunk = k / kSearchChunk;
      while (!searched[chunk].load(std::memory_order_acquire)) {
        // A helper failed and left its chunk undone; run passes its error on.
        if (failed.load()) return;
        if (!searchNextChunk()) std::this_thread::yield();
      }
      const int* q = &nearest[static_cast<std::size_t>(k) * kNeighbours];
      const double* d = &dists[static_cast<std::size_t>(k) * kNeighbours];
      if (q[0] <= k) continue;  // found from the earlier point already, or missing
      if (d[0] / d[1] <= kRatioLimit) {
        table.add(names, kps, k, q[0], d[0], d[1]);
      } else if (q[1] >= 0 && d[1] / d[2] <= kRatioLimit) {
        // Two near neighbours, clearly nearer than the third: the feature is in two images.
        table.add(names, kps, k, q[0], d[0], d[1]);
        table.add(names, kps, k, q[1], d[1], d[2]);
      }
    }
  });
}

void searchCandidateMatches(const std::vector<std::string>& names,
                            const std::vector<boost::shared_ptr<zsift::KeyPoint>>& kps,
                            MatchTable& table, int start, int end, virProgress* progress) {
  WorkerTeam alone(1);
  searchCandidateMatches(processFeatureTree(), alone, names, kps, table, start, end, progress);
}
