// The homography fit, its least-squares solver, the sample generator and the RANSAC filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "matching_test_support.h"
#include "stitch/matching/HomographyModel.h"
#include "stitch/matching/RansacHomographyFilter.h"
#include "stitch/matching/RansacRandom.h"
#include "stitch/matching/solveLinearLeastSquares.h"

namespace {

using namespace matching_test;

PointMatchPtr match(double x1, double y1, double x2, double y2) {
  const auto d = sparse({});
  return PointMatchPtr(new PointMatch(keyPoint(0, d, x1, y1), keyPoint(1, d, x2, y2), 1, 2));
}

// Matches of points on a 4 x 3 grid under the mapping f.
template <typename F>
PointMatchList grid(F f, double x0 = 100, double y0 = 80) {
  PointMatchList out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      const double x = x0 + 40 * c + 3 * r, y = y0 + 30 * r + 2 * c;
      double u, v;
      f(x, y, u, v);
      out.push_back(match(x, y, u, v));
    }
  return out;
}

void projective(double x, double y, double& u, double& v) {
  const double w = 0.0004 * x - 0.0002 * y + 1;
  u = (0.9 * x - 0.1 * y + 30) / w;
  v = (0.12 * x + 1.05 * y - 12) / w;
}

// Captures what the fit writes to standard error.
class StderrCapture {
 public:
  StderrCapture() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~StderrCapture() { std::cerr.rdbuf(old_); }
  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* old_;
};

// A generator value that makes the filter take index i of a working copy of size n.
int pick(int i, int n) { return (i * 32767 + (n - 2)) / (n - 1); }

TEST(RansacRandomTest, ClassicSequence) {
  RansacRandom r(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724};
  for (int v : expected) EXPECT_EQ(r(), v);
  RansacRandom big(0xFFFFFFFFu);
  for (int i = 0; i < 1000; ++i) {
    const int v = big();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
  // Every draw index of the filter stays inside the working copy.
  for (int n : {5, 6, 100}) {
    EXPECT_EQ(pick(n - 1, n), 32767);
    EXPECT_EQ(static_cast<int>(32767 * (n - 1) / 32767.0), n - 1);
  }
}

TEST(RansacSolverTest, LeastSquaresByRotations) {
  // Line fit y = a + b x through (0, 1), (1, 3), (2, 4), (3, 4): a = 1.5, b = 1.
  double a[] = {1, 0, 1, 1, 1, 2, 1, 3};
  double b[] = {1, 3, 4, 4};
  double x[2], residual[4];
  ASSERT_TRUE(solveLinearLeastSquares(a, b, x, residual, 4, 2));
  EXPECT_NEAR(x[0], 1.5, 1e-12);
  EXPECT_NEAR(x[1], 1.0, 1e-12);
  EXPECT_EQ(residual[0], 0.0);
  EXPECT_EQ(residual[1], 0.0);
  // What remains is the fit's residual: (-0.5, 0.5, 0.5, -0.5) has length 1.
  EXPECT_NEAR(residual[2] * residual[2] + residual[3] * residual[3], 1.0, 1e-12);

  double exact[] = {2, 1, 1, 3};
  double rhs[] = {5, 10};
  double sol[2], res[2];
  ASSERT_TRUE(solveLinearLeastSquares(exact, rhs, sol, res, 2, 2));
  EXPECT_NEAR(sol[0], 1.0, 1e-12);
  EXPECT_NEAR(sol[1], 3.0, 1e-12);

  double singular[] = {1, 0, 2, 0, 3, 0};
  double sb[] = {1, 2, 3};
  double ss[2], sr[3];
  EXPECT_FALSE(solveLinearLeastSquares(singular, sb, ss, sr, 3, 2));
  double wide[] = {1, 2, 3};
  double wb[] = {1};
  double ws[3], wr[1];
  EXPECT_FALSE(solveLinearLeastSquares(wide, wb, ws, wr, 1, 3));
}

TEST(RansacHomographyModelTest, FitsAProjectiveMappingExactly) {
  const PointMatchList matches = grid(projective);
  HomographyModel model;
  model.computeCentroids(matches);
  ASSERT_TRUE(model.estimate(matches));
  EXPECT_EQ(model.coefficients()[8], 1.0);
  for (const auto& m : matches) {
    double u, v;
    model.transfer(m->x1, m->y1, u, v);
    EXPECT_NEAR(u, m->x2, 1e-4);  // key point positions are floats
    EXPECT_NEAR(v, m->y2, 1e-4);
  }
  double u, v, pu, pv;
  projective(333, 222, u, v);
  model.transfer(333, 222, pu, pv);
  EXPECT_NEAR(pu, u, 1e-3);
  EXPECT_NEAR(pv, v, 1e-3);
}

TEST(RansacHomographyModelTest, FailuresSayWhy) {
  PointMatchList matches = grid(projective);
  HomographyModel model;
  model.computeCentroids(matches);
  {
    StderrCapture err;
    EXPECT_FALSE(model.estimate(PointMatchList(matches.begin(), matches.begin() + 3)));
    EXPECT_EQ(err.text(), "At least 4 matches are needed for homography");
  }
  {
    // Five points on the row through the centroid: nothing fixes the vertical terms.
    PointMatchList line;
    for (int i = 0; i < 5; ++i) line.push_back(match(10.0 * i, 50, 10.0 * i + 3, 50));
    line.push_back(match(20, 20, 23, 20));
    line.push_back(match(20, 80, 23, 80));
    model.computeCentroids(line);
    StderrCapture err;
    EXPECT_FALSE(model.estimate(PointMatchList(line.begin(), line.begin() + 5)));
    EXPECT_EQ(err.text(), "Failed to solve the linear system");
  }
}

struct RansacFilter : ::testing::Test {
  // Runs the filter with the given generator values, counting the draws.
  void runFilter(std::vector<int> values, int iterations = 1000) {
    draws = 0;
    filter.setIterations(iterations);
    filter.setThreshold(4);
    filter.setRandomSource([this, values]() {
      const int v = values[draws % values.size()];
      ++draws;
      return v;
    });
    filter.filterMatchesRansac(matches, outliers);
  }
  RansacHomographyFilter filter;
  PointMatchList matches, outliers;
  std::size_t draws = 0;
};

TEST_F(RansacFilter, FiveMatchesAreOneSampleAndAllKept) {
  matches = grid(projective);
  matches.resize(5);
  runFilter({pick(0, 5)});
  EXPECT_EQ(matches.size(), 5u);
  EXPECT_TRUE(outliers.empty());
  EXPECT_EQ(draws, 5u);  // stopped after the first fit
}

TEST_F(RansacFilter, ExactDataStopsAtTheFirstFitAndOutliersAreSplitOff) {
  matches = grid(projective);
  const auto exact = matches;
  matches.push_back(match(150, 120, 400, 20));
  matches.push_back(match(210, 90, 10, 300));
  // The sample: grid corners and one inner point (original indices 0, 3, 5, 8, 11).
  runFilter({pick(0, 14), pick(2, 13), pick(3, 12), pick(5, 11), pick(7, 10)});
  EXPECT_EQ(matches.size(), exact.size());
  EXPECT_EQ(outliers.size(), 2u);
  for (const auto& m : outliers) EXPECT_GT(m->error, 16.0);
  EXPECT_EQ(draws, 5000u);  // outliers never run out, so every iteration runs

  matches = exact;
  RansacHomographyFilter seeded;  // the own generator: any sample fits exact data
  seeded.seed(12345);
  seeded.setIterations(1000);
  seeded.setThreshold(4);
  seeded.filterMatchesRansac(matches, outliers);
  EXPECT_EQ(matches.size(), exact.size());
  EXPECT_TRUE(outliers.empty());
}

TEST_F(RansacFilter, AnErrorOfExactlyTheThresholdIsAnOutlier) {
  // A pure shift by (10, 0) on points whose centred coordinates are small integers: the
  // fit is exact, so the shifted match's squared error is exactly 16.
  for (int i = 0; i < 6; ++i) {
    const double x = 100 + (i % 3) - 1, y = 50 + (i / 3) * 2 - 1;
    matches.push_back(match(x, y, x + 10, y));
  }
  // Two matches 4 px off either way keep the centroids on integers.
  matches.push_back(match(100, 50, 114, 50));
  matches.push_back(match(100, 50, 106, 50));
  runFilter({pick(0, 8)}, 1);
  ASSERT_EQ(matches.size(), 6u);
  ASSERT_EQ(matches.back()->error, 0.0);  // the one tested inlier: the fit is exact
  ASSERT_EQ(outliers.size(), 2u);
  EXPECT_EQ(outliers[0]->error, 16.0);
  EXPECT_EQ(outliers[1]->error, 16.0);
}

TEST_F(RansacFilter, CollinearSampleIsSkippedWithTheSolversMessage) {
  // Matches 0..4 lie on the row through the centroid; the others do not.
  for (int i = 0; i < 5; ++i) matches.push_back(match(100.0 + 20 * i, 60, 110.0 + 20 * i, 60));
  for (int i = 0; i < 4; ++i) {
    const double x = 90.0 + 35 * i, y = i % 2 ? 20 : 100;
    matches.push_back(match(x, y, x + 10, y));
  }
  StderrCapture err;
  // First sample: index 0 five times (the line); then index 4 five times (a good spread).
  runFilter({pick(0, 9), pick(0, 8), pick(0, 7), pick(0, 6), pick(0, 5), pick(4, 9),
             pick(4, 8), pick(4, 7), pick(3, 6), pick(0, 5)},
            2);
  EXPECT_EQ(err.text(), "Failed to solve the linear system");
  EXPECT_EQ(matches.size(), 9u);
}

TEST_F(RansacFilter, EqualCountsKeepTheFirstModel) {
  // Two groups of five that follow different shifts.
  for (int i = 0; i < 5; ++i) {
    const double x = 100 + 30 * i, y = 50 + (i * 37) % 90;
    matches.push_back(match(x, y, x + 10, y + 5));
  }
  for (int i = 0; i < 5; ++i) {
    const double x = 120 + 30 * i, y = 70 + (i * 53) % 90;
    matches.push_back(match(x, y, x - 40, y + 60));
  }
  const auto firstGroup = PointMatchList(matches.begin(), matches.begin() + 5);
  runFilter({pick(0, 10), pick(0, 9), pick(0, 8), pick(0, 7), pick(0, 6), pick(5, 10),
             pick(5, 9), pick(5, 8), pick(5, 7), pick(5, 6)},
            2);
  ASSERT_EQ(matches.size(), 5u);
  for (const auto& m : firstGroup)
    EXPECT_NE(std::find(matches.begin(), matches.end(), m), matches.end());
  EXPECT_EQ(outliers.size(), 5u);
}

TEST_F(RansacFilter, NoSuccessfulFitLeavesNoInliers) {
  // All on one row through the centroid: every sample is singular.
  for (int i = 0; i < 8; ++i) matches.push_back(match(10.0 * i, 40, 10.0 * i + 1, 40));
  StderrCapture err;
  runFilter({pick(0, 8)}, 3);
  EXPECT_TRUE(matches.empty());
  EXPECT_EQ(outliers.size(), 8u);

  PointMatchList few = grid(projective);
  few.resize(4);
  matches = few;
  runFilter({0}, 3);
  EXPECT_TRUE(matches.empty());
  EXPECT_EQ(outliers.size(), 4u);
}

// The inliers the filter keeps of all with its own generator seeded so, as the matcher runs it.
PointMatchList seededFilter(const PointMatchList& all, std::uint32_t seed, PointMatchList& outliers) {
  RansacHomographyFilter filter;
  filter.seed(seed);
  filter.setIterations(1000);
  filter.setThreshold(4);
  PointMatchList matches = all;
  filter.filterMatchesRansac(matches, outliers);
  return matches;
}

// Lists of matches on one homography mixed with matches far off it, as between two photos
// that barely overlap: a handful of candidates, many of them wrong.
TEST(RansacFilterMixes, NoWrongMatchSurvivesAnySeed) {
  struct Mix {
    int good, wrong;
  };
  const Mix mixes[] = {{4, 3}, {5, 3}, {6, 4}, {10, 2}, {7, 0}, {12, 0}};
  const double offsets[][2] = {{140, -90}, {-120, -150}, {95, 170}, {-180, 60}};
  for (const Mix& mix : mixes) {
    PointMatchList good, all;
    for (int k = 0; k < mix.good + mix.wrong; ++k) {
      const double x = 60 + (k * 173) % 680, y = 50 + (k * 131) % 500;
      double u, v;
      projective(x, y, u, v);
      // Wrong ones every other place from the end: a draw takes the working copy's last
      // match only at the generator's top value, so a good one there would never be sampled.
      const int fromEnd = mix.good + mix.wrong - 1 - k;
      const bool wrong = fromEnd % 2 == 0 && fromEnd / 2 < mix.wrong;
      if (wrong) {
        u += offsets[(fromEnd / 2) % 4][0];
        v += offsets[(fromEnd / 2) % 4][1];
      }
      all.push_back(match(x, y, u, v));
      if (!wrong) good.push_back(all.back());
    }
    for (std::uint32_t seed : {1u, 7u, 42u, 1765000000u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(std::to_string(mix.good) + " good, " + std::to_string(mix.wrong) +
                   " wrong, seed " + std::to_string(seed));
      PointMatchList outliers;
      const PointMatchList matches = seededFilter(all, seed, outliers);
      EXPECT_EQ(matches.size() + outliers.size(), all.size());
      for (const auto& m : matches)
        EXPECT_NE(std::find(good.begin(), good.end(), m), good.end())
            << "kept (" << m->x1 << ", " << m->y1 << ") -> (" << m->x2 << ", " << m->y2 << ")";
      // Five consistent matches are enough for a sample that finds them all.
      if (mix.good >= RansacHomographyFilter::kSampleSize) {
        EXPECT_EQ(matches.size(), good.size());
      }
    }
  }
}

// Matches scattered about one homography by 1.5 px each way, as detection leaves them: a few
// lie near the 4 px threshold, where a model drawn from five of them decides. Whatever the seed,
// the same matches are kept.
TEST(RansacFilterMixes, MatchesNearTheThresholdAreKeptAlikeByEverySeed) {
  PointMatchList all;
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0, 1.5);
  for (int k = 0; k < 160; ++k) {
    const double x = 40 + (k * 173) % 600, y = 30 + (k * 131) % 440;
    double u, v;
    projective(x, y, u, v);
    const double du = noise(rng), dv = noise(rng);
    all.push_back(match(x, y, u + du, v + dv));
  }
  std::vector<PointMatchList> kept;
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    PointMatchList outliers;
    PointMatchList matches = seededFilter(all, seed, outliers);
    std::sort(matches.begin(), matches.end());
    kept.push_back(matches);
  }
  for (std::size_t k = 1; k < kept.size(); ++k) {
    SCOPED_TRACE("seed " + std::to_string(k + 1));
    EXPECT_EQ(kept[0].size(), kept[k].size());
    EXPECT_TRUE(kept[0] == kept[k]);
  }
}

}  // namespace
