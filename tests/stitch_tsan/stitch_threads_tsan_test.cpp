// Detection on a shared team and kd-tree searches from several threads, watched for data
// races; the results must also equal those of one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "stitch/WorkerTeam.h"
#include "stitch/matching/CandidateMatches.h"
#include "stitch/matching/FeatureTree.h"
#include "stitch/zsift/SiftDetector.h"

namespace {

// Every call seeds the generator alike and so draws the same image, which leaves the thread count
// as the only difference between two calls. The features come back as sorted tuples that can be
// compared exactly.
std::vector<std::tuple<float, float, float>> detect(int threads) {
  zsift::SiftDetector det(threads);
  zsift::SiftImage* img = det.NewImage(200, 260);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> where(10, 250), size(1.5f, 5.f);
  std::vector<std::tuple<float, float, float>> blobs;
  // The factor brings the row centre from 10..250 down to 7.5..187.5, while the column keeps the
  // full range.
  for (int i = 0; i < 30; ++i) blobs.emplace_back(where(rng) * 0.75f, where(rng), size(rng));
  for (int r = 0; r < img->rows; ++r)
    for (int c = 0; c < img->cols; ++c) {
      float v = 20;
      for (const auto& [y, x, s] : blobs)
        v += 200.f * std::exp(-((r - y) * (r - y) + (c - x) * (c - x)) / (2 * s * s));
      img->at(r, c) = v;
    }
  std::vector<std::tuple<float, float, float>> out;
  for (const zsift::SiftFeature* f = det.Detect(*img); f; f = f->next)
    out.emplace_back(f->row, f->col, f->orientation);
  // Sorting takes the order of the detector's linked list out of the comparison.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(StitchThreadsTsan, DetectionOnATeamMatchesOneThread) {
  const auto one = detect(1);
  // Without this floor, two empty results would count as agreement.
  ASSERT_GT(one.size(), 10u);
  EXPECT_EQ(detect(6), one);
}

TEST(StitchThreadsTsan, OneTreeSearchedFromManyThreads) {
  constexpr int kDim = 128, kPoints = 800;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> unit(0, 1);
  // Queries in double, the points as floats of the same values.
  std::vector<std::vector<double>> data(kPoints, std::vector<double>(kDim));
  std::vector<std::vector<float>> points(kPoints);
  std::vector<const float*> ptrs;
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Every second point a near copy of the one before: candidate matches to make.
    for (double& v : data[i]) v = unit(rng) < 0.6 ? 0.0 : static_cast<float>(unit(rng));
    // Odd points copy their predecessor and shift one coordinate by 0.01: point 129 is point 128
    // with coordinate 1 moved. The cast keeps the double query equal to the stored float.
    if (i % 2 == 1) {
      data[i] = data[i - 1];
      data[i][i % kDim] = static_cast<float>(data[i][i % kDim] + 0.01);
    }
    points[i].assign(data[i].begin(), data[i].end());
    // The address stays valid because points has its full size from the start and this row is
    // already filled.
    ptrs.push_back(points[i].data());
  }
  const FeatureTree tree(ptrs.data(), kPoints, kDim, 200);
  std::vector<int> serial(kPoints * 3);
  std::vector<double> serialDist(kPoints * 3);
  for (int q = 0; q < kPoints; ++q) tree.search(data[q].data(), 3, &serial[q * 3], &serialDist[q * 3], 0);
  std::vector<int> shared(kPoints * 3);
  std::vector<double> sharedDist(kPoints * 3);
  WorkerTeam team(6);
  // Each query writes only its own three slots, so the chunk 5..9 fills 15..29 and the threads
  // need no lock.
  team.forChunks(0, kPoints, 5, [&](int lo, int hi) {
    for (int q = lo; q < hi; ++q) tree.search(data[q].data(), 3, &shared[q * 3], &sharedDist[q * 3], 0);
  });
  EXPECT_EQ(shared, serial);
  EXPECT_EQ(sharedDist, serialDist);

  // The search phase: helpers search ahead while the owner makes the matches.
  std::vector<boost::shared_ptr<zsift::KeyPoint>> kps;
  for (int i = 0; i < kPoints; ++i) {
    boost::shared_ptr<zsift::KeyPoint> kp(new zsift::KeyPoint);
    // Near copies land in different images: points 0 and 1 in images 0 and 1, 2 and 3 in 2 and 0,
    // 4 and 5 in 1 and 2.
    kp->imageIndex = i % 3;
    kp->SetDescriptor(ptrs[i], kDim);
    kps.push_back(kp);
  }
  std::vector<const float*> own;
  for (const auto& kp : kps) own.push_back(kp->descriptor.get());
  const FeatureTree kpTree(own.data(), kPoints, kDim, 200);
  const std::vector<std::string> names(kPoints, "img");
  // Each call has its own team and table; the result lists the table sizes row by row, pair (a, b)
  // at a * 3 + b.
  auto candidates = [&](int threads) {
    WorkerTeam t(threads);
    MatchTable table(3);
    searchCandidateMatches(&kpTree, t, names, kps, table, 20, 40, nullptr);
    std::vector<std::size_t> sizes;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) sizes.push_back(table.at(a, b).size());
    return sizes;
  };
  const auto one = candidates(1);
  // These are the three image pairs that the near copies fall into.
  EXPECT_GT(one[0 * 3 + 1] + one[1 * 3 + 2] + one[2 * 3 + 0], 100u);
  EXPECT_EQ(candidates(6), one);
}

}  // namespace
