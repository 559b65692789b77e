// Candidate matches of the search phase: the ratio rules, the order rule and the removal of
// correspondences already recorded from the other side.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "matching_test_support.h"
#include "stitch/matching/CandidateMatches.h"
#include "stitch/matching/FeatureTree.h"

namespace {

using namespace matching_test;
using Pair = std::pair<int, int>;

// A key point to be built; its place in the case's list is the number used in the expected pairs.
struct Point {
  int image;
  std::vector<double> descriptor;
  double x, y;
};

// Runs the search on the given points and returns the matches as pairs of list positions. It also
// checks that each table cell (a, b) holds only matches from image a to image b.
std::set<Pair> candidates(const std::vector<Point>& points, int images) {
  std::vector<KeyPointPtr> kps;
  for (const Point& p : points) kps.push_back(keyPoint(p.image, p.descriptor, p.x, p.y));
  std::vector<std::string> names(kps.size(), "img");
  auto ptrs = descriptorsOf(kps);
  buildFeatureTree(200, ptrs.data(), static_cast<int>(ptrs.size()), 128);
  MatchTable table(images);
  searchCandidateMatches(names, kps, table, 20, 40, nullptr);
  deleteFeatureTree();
  std::set<Pair> found;
  // Compares the pointers, not the contents, so two points with equal descriptors stay distinct.
  auto indexOf = [&](const KeyPointPtr& kp) {
    for (std::size_t i = 0; i < kps.size(); ++i)
      if (kps[i] == kp) return static_cast<int>(i);
    return -1;
  };
  for (int a = 0; a < images; ++a)
    for (int b = 0; b < images; ++b)
      for (const auto& m : table.at(a, b)) {
        EXPECT_EQ(m->first->imageIndex, a);
        EXPECT_EQ(m->second->imageIndex, b);
        found.insert({indexOf(m->first), indexOf(m->second)});
      }
  return found;
}

// Squared distances from the zero descriptor are the squares of these lengths.
std::vector<double> at(int axis, double squaredDistance) {
  // For example, at(1, 9) puts 3 on axis 1. Different axes also keep the neighbours apart from
  // each other.
  return sparse({{axis, std::sqrt(squaredDistance)}});
}

TEST(MatchingCandidates, RatioAndOrderRules) {
  const auto zero = sparse({});
  struct Case {
    const char* name;
    std::vector<Point> points;
    std::set<Pair> expected;
  } cases[] = {
      {"ratio exactly 0.36 matches the nearest only",
       {{0, zero, 0, 0}, {1, at(1, 9), 0, 0}, {1, at(2, 25), 0, 0}, {1, at(3, 100), 0, 0}},
       {{0, 1}}},
      {"ratio just above, third far: both near ones",
       {{0, zero, 0, 0}, {1, at(1, 9.01), 0, 0}, {2, at(2, 25), 0, 0}, {1, at(3, 100), 0, 0}},
       {{0, 1}, {0, 2}}},
      {"both ratios above: nothing",
       {{0, zero, 0, 0}, {1, at(1, 9.01), 0, 0}, {1, at(2, 25), 0, 0}, {1, at(3, 49), 0, 0}},
       {}},
      {"a nearest in the own image still counts for the ratios",
       {{0, zero, 0, 0}, {0, at(1, 9.01), 0, 0}, {1, at(2, 25), 0, 0}, {1, at(3, 100), 0, 0}},
       {{0, 2}}},
      {"a clear nearest in the own image gives nothing",
       {{0, zero, 0, 0}, {0, at(1, 9), 0, 0}, {1, at(2, 25), 0, 0}}, {}},
      {"the match is made when the earlier point is searched",
       {{1, at(1, 9), 0, 0}, {0, zero, 0, 0}}, {{0, 1}}},
      {"a single key point", {{0, zero, 0, 0}}, {}},
      {"two identical descriptors are not neighbours", {{0, at(1, 4), 0, 0}, {1, at(1, 4), 0, 0}},
       {}},
      {"a correspondence seen from both sides is kept once",
       {{0, zero, 10, 10}, {1, at(1, 1), 20, 20}, {0, sparse({{1, 1}, {2, 0.1}}), 10, 10}},
       {{0, 1}}},
      {"a second point at another place is its own match",
       {{0, zero, 10, 10}, {1, at(1, 1), 20, 20}, {0, sparse({{1, 1}, {2, 0.1}}), 11, 10}},
       {{0, 1}, {1, 2}}},
  };
  // Three images suit every case, since the highest image number used is 2.
  for (const Case& k : cases) EXPECT_EQ(candidates(k.points, 3), k.expected) << k.name;
}

}  // namespace
