// Keeps, of one image pair's candidate matches, the largest set that a single homography
// explains: repeated fits to five random matches, the best inlier count wins, and the fit to all
// of its inliers settles which matches near the threshold stay.
#pragma once

#include <cstdint>
#include <functional>

#include "stitch/matching/HomographyModel.h"
#include "stitch/matching/PointMatch.h"
#include "stitch/matching/RansacRandom.h"

class RansacHomographyFilter {
 public:
  static constexpr int kSampleSize = 5;

  void setIterations(int iterations) { iterations_ = iterations; }
  void setThreshold(int pixels) { threshold_ = pixels; }
  void seed(std::uint32_t seed) { random_.seed(seed); }
  // Replaces the generator (values 0..32767); tests choose the samples this way.
  void setRandomSource(std::function<int()> source) { source_ = std::move(source); }

  // matches becomes the inliers of the best model, outliers the rest. Fewer than five
  // matches leave no model: every match becomes an outlier.
  void filterMatchesRansac(PointMatchList& matches, PointMatchList& outliers);

  const HomographyModel& bestModel() const { return best_; }

 private:
  int draw();
  void refine(const PointMatchList& matches, PointMatchList& inliers, PointMatchList& outliers);

  HomographyModel best_;
  int iterations_ = 1000;
  int threshold_ = 5;
  RansacRandom random_;
  std::function<int()> source_;
};
