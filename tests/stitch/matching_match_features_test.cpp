// matchFeatures end to end on synthetic key points: how many control points a pair gives,
// which ones, in which coordinates, and how progress and cancel behave.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <sstream>

#include "matching_test_support.h"
#include "stitch/matching/FisheyeFeatureTransform.h"
#include "stitch/matching/matchFeatures.h"
#include "zeriv_utils/diagnostics.h"
#include "zeriv_utils/virProgress.h"

namespace {

using namespace matching_test;
using ZerivBase::ControlPoint;

constexpr double kDx = 12.5, kDy = -7.25;  // image 1 is image 0 shifted

// count correspondences between images 0 and 1, interleaved (0, 1, 0, 1, ...): each image-0
// point is searched first and finds its partner. Partner i lies at squared descriptor
// distance (0.1 (i + 1))^2, so lower i means a larger margin.
struct PairSet {
  // The last `wrong` partners sit at places no shift explains.
  explicit PairSet(int count, int wrong = 0, double detShift = 0.25) {
    for (int i = 0; i < count; ++i) {
      const double x = 50 + 23 * (i % 6) + 1.7 * i;
      const double y = 40 + 31 * (i / 6) + 0.9 * (i % 6);
      auto base = sparse({{i, 10.0}});
      auto partner = sparse({{i, 10.0}, {64 + i, 0.1 * (i + 1)}});
      const bool outlier = i >= count - wrong;
      auto a = keyPoint(0, base, x, y);
      auto b = outlier ? keyPoint(1, partner, 300 - 41 * i, 20 + 57 * (i % 5))
                       : keyPoint(1, partner, x + kDx, y + kDy);
      // Control points take the detected position, the filter the matching one.
      a->detX = x + detShift;
      b->detX = x + kDx + detShift;
      kps.push_back(a);
      kps.push_back(b);
      names.push_back("a.jpg");
      names.push_back("b.jpg");
    }
  }
  std::vector<KeyPointPtr> kps;
  std::vector<std::string> names;
};

class RecordingProgress : public virProgress {
 public:
  explicit RecordingProgress(int cancelAfterChecks = -1) : cancelAfter_(cancelAfterChecks) {}
  bool Update(int percent, int) override {
    values.push_back(percent);
    return true;
  }
  bool IsCancelled() override { return cancelAfter_ >= 0 && checks_++ >= cancelAfter_; }
  std::vector<int> values;

 private:
  int cancelAfter_;
  int checks_ = 0;
};

std::vector<ControlPoint> run(const PairSet& set, DetectionParams params = {},
                              virProgress* progress = nullptr) {
  std::vector<ControlPoint> out(3);  // the matcher starts from an empty list
  EXPECT_TRUE(matchFeatures(set.names, 2, set.kps, params, 20, 40, progress, out));
  return out;
}

TEST(MatchingMatchFeatures, ControlPointsPerPairFollowTheLimits) {
  struct Case {
    int matches, wrong, points;
  } cases[] = {{1, 0, 0}, {5, 0, 0}, {6, 0, 6}, {30, 0, 30}, {31, 0, 30}, {40, 0, 30},
               {40, 8, 30}};
  for (const Case& k : cases) {
    EXPECT_EQ(run(PairSet(k.matches, k.wrong)).size(), static_cast<std::size_t>(k.points))
        << k.matches << " matches, " << k.wrong << " of them wrong";
  }
}

TEST(MatchingMatchFeatures, KeepsTheThirtyWithTheLargestMargin) {
  const PairSet set(40);
  const auto cps = run(set);
  ASSERT_EQ(cps.size(), 30u);
  std::set<double> kept, expected;
  for (const auto& cp : cps) kept.insert(cp.y1);
  for (int i = 0; i < 30; ++i) expected.insert(set.kps[2 * i]->detY);
  EXPECT_EQ(kept, expected);
}

TEST(MatchingMatchFeatures, ControlPointsCarryDetectedPositionsInCropPixels) {
  const PairSet set(8);
  DetectionParams params;
  params.scale = 0.5;
  const auto cps = run(set, params);
  ASSERT_EQ(cps.size(), 8u);
  for (const auto& cp : cps) {
    EXPECT_EQ(cp.image1, 0u);
    EXPECT_EQ(cp.image2, 1u);
    EXPECT_EQ(cp.mode, 0);
    EXPECT_EQ(cp.error, 0.0);
    EXPECT_EQ(cp.autoMatched, 1);
    EXPECT_DOUBLE_EQ(cp.x2 - cp.x1, 2 * kDx);
    EXPECT_DOUBLE_EQ(cp.y2 - cp.y1, 2 * kDy);
    const auto it = std::find_if(set.kps.begin(), set.kps.end(),
                                 [&](const KeyPointPtr& kp) { return kp->detY == (cp.y1 + 0.5) / 2 - 0.5; });
    ASSERT_NE(it, set.kps.end());
    // Pixel centres onto pixel centres.
    EXPECT_DOUBLE_EQ(cp.x1, 2 * ((*it)->detX + 0.5) - 0.5);
  }
}

TEST(MatchingMatchFeatures, CircularFisheyePointsGoBackToTheFisheyeImage) {
  const PairSet set(6);
  DetectionParams params;
  params.imageType = 2;
  params.width = 400;
  params.height = 300;
  params.hfov = 180;
  params.scale = 0.8;
  const auto cps = run(set, params);
  ASSERT_EQ(cps.size(), 6u);
  const auto& a = set.kps[0];
  const auto it = std::find_if(cps.begin(), cps.end(), [&](const ControlPoint& cp) {
    double u, v;
    FisheyeFeatureTransform::ToFisheye(a->detX, a->detY, u, v, 180.f, 400, 300);
    return cp.x1 == (u + 0.5) / 0.8 - 0.5 && cp.y1 == (v + 0.5) / 0.8 - 0.5;
  });
  EXPECT_NE(it, cps.end());
}

TEST(MatchingMatchFeatures, ProgressOfBothPhases) {
  // 25 pairs, 50 key points: search updates at 25 and 50, pair updates after each of the
  // four ordered pairs.
  RecordingProgress progress;
  run(PairSet(25), {}, &progress);
  const std::vector<int> expected = {20 + 15 * 25 / 50, 20 + 15, 35 + 1, 35 + 2, 35 + 3, 40};
  EXPECT_EQ(progress.values, expected);
}

TEST(MatchingMatchFeatures, CancelKeepsTheMatchesFoundSoFar) {
  // Cancelled at the first check (the 25th key point): the first 12 pairs were searched.
  RecordingProgress progress(0);
  const auto cps = run(PairSet(20), {}, &progress);
  EXPECT_EQ(cps.size(), 12u);
  EXPECT_TRUE(progress.values.empty());  // a cancelled job hears nothing more
}

TEST(MatchingMatchFeatures, FunnyInputIsRefusedWithAReason) {
  const PairSet good(6);
  struct Case {
    const char* name;
    std::vector<KeyPointPtr> kps;
    std::vector<std::string> names;
    DetectionParams params;
    bool logs;
  };
  PairSet wrongImage(6);
  wrongImage.kps[3]->imageIndex = 2;
  PairSet noDescriptor(6);
  noDescriptor.kps[1]->descriptor.reset();
  DetectionParams zeroScale;
  zeroScale.scale = 0;
  DetectionParams flatFisheye;
  flatFisheye.imageType = 2;
  flatFisheye.hfov = 180;
  const Case cases[] = {
      {"no key points", {}, {}, {}, false},
      {"names do not fit", good.kps, {"a.jpg"}, {}, true},
      {"image number out of range", wrongImage.kps, wrongImage.names, {}, true},
      {"missing descriptor", noDescriptor.kps, noDescriptor.names, {}, true},
      {"zero scale", good.kps, good.names, zeroScale, true},
      {"fisheye without a detection size", good.kps, good.names, flatFisheye, true},
  };
  for (const Case& k : cases) {
    std::ostringstream log;
    std::ostream* old = zeriv_utils::setDiagnosticStream(&log);
    std::vector<ControlPoint> out(2);
    EXPECT_FALSE(matchFeatures(k.names, 2, k.kps, k.params, 20, 40, nullptr, out)) << k.name;
    zeriv_utils::setDiagnosticStream(old);
    EXPECT_TRUE(out.empty()) << k.name;
    EXPECT_EQ(!log.str().empty(), k.logs) << k.name;
  }
}

TEST(MatchingMatchFeatures, AFeatureSeenInTwoOtherImagesMatchesBoth) {
  // Image 2 holds copies of image 0's points, shifted the other way, about as near in
  // descriptor space as image 1's: each image-0 point matches into both images.
  PairSet set(8);
  const std::size_t n = set.kps.size();
  for (std::size_t k = 0; k < n; k += 2) {
    auto c = KeyPointPtr(new zsift::KeyPoint(*set.kps[k]));
    c->imageIndex = 2;
    c->x -= 5;
    c->detX -= 5;
    c->descriptor[100] = 0.101 * (k / 2 + 1);
    set.kps.push_back(c);
    set.names.push_back("c.jpg");
  }
  std::vector<ControlPoint> out;
  ASSERT_TRUE(matchFeatures(set.names, 3, set.kps, {}, 20, 40, nullptr, out));
  std::multiset<std::pair<unsigned, unsigned>> pairs;
  for (const auto& cp : out) pairs.insert({cp.image1, cp.image2});
  EXPECT_EQ(pairs.count({0, 1}), 8u);
  EXPECT_EQ(pairs.count({0, 2}), 8u);
  EXPECT_EQ(pairs.size(), 16u);
}

TEST(MatchingMatchFeatures, OnePointPerPositionPair) {
  // Key points detected twice at one place in both photos (other descriptors, as for another
  // orientation) match each other as well as the originals do. The second found is dropped
  // before the filter, so it neither counts toward a pair's fewest points nor takes the place
  // of another point among the thirty.
  struct Case {
    int distinct;
    std::vector<int> doubled;  // correspondences detected a second time, searched first
    std::size_t points;
  };
  const Case cases[] = {
      {8, {3, 5, 7}, 8},
      {5, {1}, 0},        // six candidates, but five places: too few
      {30, {0, 1, 2, 3, 4}, 30},
      {40, {0, 1, 2, 3, 4}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.distinct) + " places");
    const PairSet originals(c.distinct);
    PairSet set(0);
    std::vector<double> firstFound;  // y of image 0's point, once per place
    for (std::size_t j = 0; j < c.doubled.size(); ++j) {
      const auto& a = originals.kps[2 * c.doubled[j]];
      const auto& b = originals.kps[2 * c.doubled[j] + 1];
      const int dim = 104 + static_cast<int>(j);
      auto a2 = keyPoint(0, sparse({{dim, 10.0}}), a->x, a->y);
      auto b2 = keyPoint(1, sparse({{dim, 10.0}, {dim + 12, 0.05}}), b->x, b->y);
      a2->detX = a->detX;
      a2->detY = a->detY;
      b2->detX = b->detX;
      b2->detY = b->detY;
      set.kps.insert(set.kps.end(), {a2, b2});
      set.names.insert(set.names.end(), {"a.jpg", "b.jpg"});
      firstFound.push_back(a->detY);
    }
    for (std::size_t k = 0; k < originals.kps.size(); ++k) {
      set.kps.push_back(originals.kps[k]);
      set.names.push_back(originals.names[k]);
      if (k % 2 == 0 &&
          std::find(firstFound.begin(), firstFound.end(), originals.kps[k]->detY) == firstFound.end())
        firstFound.push_back(originals.kps[k]->detY);
    }
    const auto cps = run(set);
    EXPECT_EQ(cps.size(), c.points);
    std::set<std::array<double, 4>> places;
    for (const auto& cp : cps) places.insert({cp.x1, cp.y1, cp.x2, cp.y2});
    EXPECT_EQ(places.size(), cps.size()) << "a position pair appears twice";
    if (c.distinct <= 30 && c.points > 0) {
      std::set<double> kept(firstFound.begin(), firstFound.end()), found;
      for (const auto& cp : cps) found.insert(cp.y1);
      EXPECT_EQ(found, kept) << "every place keeps its point";
    }
  }
}

}  // namespace
