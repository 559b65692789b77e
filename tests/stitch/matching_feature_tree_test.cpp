// The kd-tree search: never the query itself, never an identical descriptor.
#include <gtest/gtest.h>

#include <limits>

#include "matching_test_support.h"
#include "stitch/matching/FeatureTree.h"

namespace {

using namespace matching_test;

// Distance expected in a slot that found no neighbour: the largest finite float widened to double,
// so the checks can compare it exactly.
constexpr double kMissing = 3.4028234663852886e38;

struct MatchingFeatureTree : ::testing::Test {
  // The raw pointers in ptrs lead into descriptors that kps owns, so both stay members for as long
  // as the test uses the tree.
  void build(std::vector<KeyPointPtr> points) {
    kps = std::move(points);
    ptrs = descriptorsOf(kps);
    buildFeatureTree(200, ptrs.data(), static_cast<int>(ptrs.size()), 128);
  }
  void TearDown() override { deleteFeatureTree(); }
  std::vector<KeyPointPtr> kps;
  std::vector<const float*> ptrs;
};

TEST_F(MatchingFeatureTree, QueryPointIsNotItsOwnNeighbourAndMissingOnesAreMarked) {
  // Squared distances from this query: to {1: 2} it is 1 + 4 = 5, to {2: 4} it is 1 + 16 = 17.
  // With itself left out only two points remain, so the third slot must be marked missing.
  const auto first = sparse({{0, 1}});
  build({keyPoint(0, first), keyPoint(0, sparse({{1, 2}})), keyPoint(0, sparse({{2, 4}}))});
  int idx[3];
  double d[3];
  searchFeatureTree(first.data(), 3, idx, d, 0.0);
  EXPECT_EQ(idx[0], 1);
  EXPECT_DOUBLE_EQ(d[0], 5.0);
  EXPECT_EQ(idx[1], 2);
  EXPECT_DOUBLE_EQ(d[1], 17.0);
  EXPECT_EQ(idx[2], -1);
  EXPECT_EQ(d[2], kMissing);
  EXPECT_EQ(d[2], static_cast<double>(std::numeric_limits<float>::max()));
}

TEST_F(MatchingFeatureTree, IdenticalDescriptorsAreNeverReturned) {
  // Four copies crowd the search: more zero-distance points than neighbours asked for.
  const auto same = sparse({{5, 1}});
  // The copies carry different image numbers, yet all four are dropped. The last two points differ
  // from the query only in entry 6, giving 1 and 9.
  build({keyPoint(0, same), keyPoint(1, same), keyPoint(2, same), keyPoint(3, same),
         keyPoint(0, sparse({{5, 1}, {6, 1}})), keyPoint(0, sparse({{5, 1}, {6, 3}}))});
  int idx[3];
  double d[3];
  searchFeatureTree(same.data(), 3, idx, d, 0.0);
  EXPECT_EQ(idx[0], 4);
  EXPECT_DOUBLE_EQ(d[0], 1.0);
  EXPECT_EQ(idx[1], 5);
  EXPECT_DOUBLE_EQ(d[1], 9.0);
  EXPECT_EQ(idx[2], -1);
  EXPECT_EQ(d[2], kMissing);
}

TEST_F(MatchingFeatureTree, WithoutATreeEveryNeighbourIsMissing) {
  deleteFeatureTree();
  const auto q = sparse({{0, 1}});
  // Starting from 7 shows that the search itself writes the -1.
  int idx[2] = {7, 7};
  double d[2] = {0, 0};
  searchFeatureTree(q.data(), 2, idx, d, 0.0);
  EXPECT_EQ(idx[0], -1);
  EXPECT_EQ(idx[1], -1);
  EXPECT_EQ(d[1], kMissing);
}

}  // namespace
