// Our kd-tree and priority search against the library matching used before: the same
// neighbours (indices and squared distances, bit for bit, in the same order) for every
// query, on the descriptors of every photo set and on sets made to tie.
#include <ANN/ANN.h>
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "stitch/matching/DescriptorKdTree.h"
#include "stitch/matching/NonZeroNeighbours.h"
#include "stitch/zsift/detectFeatures.h"

namespace {

constexpr int kDim = 128;
const std::string kPhotos = std::string(VELMORA_TEST_DATA) + "/photos/";

using Descriptors = std::vector<std::vector<double>>;

struct SearchCase {
  int k;
  int visitLimit;  // 0: none
  double errorBound;
};

// The matcher's own settings first: k + 1 = 4 neighbours, its visit limit, no error bound.
int matcherVisitLimit(int n) {
  return static_cast<int>(200.0 * std::max(1.0, std::log(n) / std::log(1000.0)));
}

// The set as the tree holds it: floats (every value here is one).
struct FloatSet {
  explicit FloatSet(const Descriptors& set) {
    for (const auto& d : set) values.emplace_back(d.begin(), d.end());
    for (const auto& v : values) pointers.push_back(v.data());
  }
  std::vector<std::vector<float>> values;
  std::vector<const float*> pointers;
};

// Compares every query of the set (its own points) under each case; returns the number of
// queries compared so that a set that came out empty fails loudly.
int expectSameNeighbours(const Descriptors& set, const std::vector<SearchCase>& cases,
                         const std::string& what, int bucketSize = 1) {
  const int n = static_cast<int>(set.size());
  std::vector<double*> pts(n);
  for (int i = 0; i < n; ++i) pts[i] = const_cast<double*>(set[i].data());
  ANNkd_tree ann(pts.data(), n, kDim, bucketSize, ANN_KD_SUGGEST);
  const FloatSet held(set);
  const DescriptorKdTree ours(held.pointers.data(), n, kDim, bucketSize);
  DescriptorKdTree::Scratch scratch;
  int compared = 0;
  for (const SearchCase& c : cases) {
    annMaxPtsVisit(c.visitLimit);
    std::vector<ANNidx> annIdx(c.k);
    std::vector<ANNdist> annDist(c.k);
    std::vector<int> idx(c.k);
    std::vector<double> dist(c.k);
    int mismatches = 0;
    for (int q = 0; q < n; ++q) {
      ann.annkPriSearch(pts[q], c.k, annIdx.data(), annDist.data(), c.errorBound);
      ours.search(pts[q], c.k, idx.data(), dist.data(), c.errorBound, c.visitLimit, scratch);
      bool same = true;
      for (int i = 0; i < c.k; ++i)
        same = same && annIdx[i] == idx[i] && annDist[i] == dist[i];
      if (!same && ++mismatches <= 3) {
        ADD_FAILURE() << what << ": query " << q << " of " << n << ", k " << c.k << ", limit "
                      << c.visitLimit << ", bound " << c.errorBound << ": first neighbour "
                      << annIdx[0] << " (" << annDist[0] << ") against " << idx[0] << " ("
                      << dist[0] << ")";
      }
      ++compared;
    }
    EXPECT_EQ(mismatches, 0) << what;
  }
  annMaxPtsVisit(0);
  return compared;
}

class MatchingTreeEquality : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    init_ = std::make_unique<wxInitializer>();
    wxInitAllImageHandlers();
  }
  static void TearDownTestSuite() { init_.reset(); }

  static Descriptors detect(const std::string& path) {
    wxImage img;
    EXPECT_TRUE(img.LoadFile(path)) << path;
    const wxImage grey = img.ConvertToGreyscale(0.299, 0.587, 0.114);
    Descriptors out;
    for (const auto& kp : zsift::detectFeatures(0, grey, 0, nullptr))
      out.emplace_back(kp->descriptor.get(), kp->descriptor.get() + kDim);
    EXPECT_GT(out.size(), 100u) << path;
    return out;
  }

  static std::unique_ptr<wxInitializer> init_;
};
std::unique_ptr<wxInitializer> MatchingTreeEquality::init_;

TEST_F(MatchingTreeEquality, EveryPhotoSetAllPairsEveryQuery) {
  const std::vector<std::vector<std::string>> sets = {
      {"pairs/roofs1.jpg", "pairs/roofs2.jpg"},
      {"pairs/leuvenA.jpg", "pairs/leuvenB.jpg"},
      {"pairs/graf1.png", "pairs/graf3.png"},
      {"grid6/view00.png", "grid6/view01.png", "grid6/view02.png", "grid6/view03.png",
       "grid6/view04.png", "grid6/view05.png"}};
  for (const auto& names : sets) {
    std::vector<Descriptors> images;
    for (const auto& name : names) images.push_back(detect(kPhotos + name));
    // Every image pair of the set, then all its images in one tree as the matcher does.
    for (std::size_t a = 0; a < images.size(); ++a) {
      for (std::size_t b = a + 1; b < images.size(); ++b) {
        Descriptors both = images[a];
        both.insert(both.end(), images[b].begin(), images[b].end());
        const int n = static_cast<int>(both.size());
        expectSameNeighbours(both, {{4, matcherVisitLimit(n), 0.0}},
                             names[a] + " + " + names[b]);
      }
    }
    Descriptors all;
    for (const auto& d : images) all.insert(all.end(), d.begin(), d.end());
    const int n = static_cast<int>(all.size());
    EXPECT_EQ(expectSameNeighbours(all,
                                   {{4, matcherVisitLimit(n), 0.0},
                                    {1, 25, 0.0},
                                    {7, 400, 0.5}},
                                   names.front() + " and the rest of its set"),
              3 * n);
  }
}

// Coarse values make equal coordinates, equal cuts, equal cell distances and equal point
// distances everywhere, and duplicates give zero distances: the order rules decide.
TEST_F(MatchingTreeEquality, TiesAndDuplicatesKeepTheLibrarysOrder) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> dim(0, kDim - 1), level(0, 3), copies(0, 4);
  Descriptors coarse;
  while (coarse.size() < 1500) {
    std::vector<double> d(kDim, 0.0);
    for (int i = 0; i < 6; ++i) d[dim(rng)] = 0.25 * level(rng);
    const int c = copies(rng) == 0 ? 3 : 1;
    for (int i = 0; i < c; ++i) coarse.push_back(d);
  }
  expectSameNeighbours(coarse, {{4, matcherVisitLimit(1500), 0.0}, {3, 0, 0.0}, {12, 60, 0.0}},
                       "coarse");
  // Buckets of several points: equal distances within one leaf keep the bucket's order.
  expectSameNeighbours(coarse, {{4, matcherVisitLimit(1500), 0.0}, {6, 0, 0.0}},
                       "coarse, buckets of 5", 5);

  // Every point the same: one long chain of cuts at a single value.
  expectSameNeighbours(Descriptors(40, std::vector<double>(kDim, 0.5)), {{5, 0, 0.0}},
                       "all equal");
  // Smaller sets than neighbours asked for.
  expectSameNeighbours(Descriptors(2, std::vector<double>(kDim, 0.0)), {{4, 200, 0.0}}, "two");
}

// The matcher's view of the search: zero distances dropped, widened while they crowd it.
TEST_F(MatchingTreeEquality, NeighboursAwayFromZeroAgreeToo) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Descriptors set;
  for (int i = 0; i < 600; ++i) {
    std::vector<double> d(kDim);
    for (double& v : d) v = unit(rng) < 0.7 ? 0.0 : std::round(unit(rng) * 4) / 4;
    for (int c = 0; c < (i % 50 == 0 ? 6 : 1); ++c) set.push_back(d);
  }
  const int n = static_cast<int>(set.size());
  std::vector<double*> pts(n);
  for (int i = 0; i < n; ++i) pts[i] = set[i].data();
  const int limit = matcherVisitLimit(n);
  ANNkd_tree ann(pts.data(), n, kDim, 1, ANN_KD_SUGGEST);
  annMaxPtsVisit(limit);
  const FloatSet held(set);
  const DescriptorKdTree ours(held.pointers.data(), n, kDim, 1);
  DescriptorKdTree::Scratch scratch;
  int crowded = 0;
  for (int q = 0; q < n; ++q) {
    int ai[3], oi[3];
    double ad[3], od[3];
    int asked = 0;
    nearestNonZero(
        [&](int ask, int* idx, double* dist) {
          asked = ask;
          ann.annkPriSearch(pts[q], ask, idx, dist, 0.0);
        },
        n, 3, ai, ad);
    crowded += asked > 4;
    nearestNonZero(
        [&](int ask, int* idx, double* dist) {
          ours.search(pts[q], ask, idx, dist, 0.0, limit, scratch);
        },
        n, 3, oi, od);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ai[i], oi[i]) << "query " << q << " neighbour " << i;
      EXPECT_EQ(ad[i], od[i]) << "query " << q << " neighbour " << i;
    }
  }
  annMaxPtsVisit(0);
  EXPECT_GT(crowded, 0) << "no query had its search widened";
}

}  // namespace
