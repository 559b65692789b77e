// A plane-to-plane projective mapping from the first to the second image of a pair, fitted
// by least squares in coordinates centred on the matches' centroids.
#pragma once

#include <vector>

#include "stitch/matching/PointMatch.h"

class HomographyModel {
 public:
  // Means of the first and second points over all matches; later fits use them.
  void computeCentroids(const PointMatchList& matches);

  // Fits h0..h7 (h8 = 1) to the matches. Needs 4 or more matches and a solvable system;
  // on failure writes the reason to standard error and answers false.
  bool estimate(const PointMatchList& matches);

  // Maps (x, y) of the first image into the second.
  void transfer(double x, double y, double& xOut, double& yOut) const;

  const double* coefficients() const { return h_; }

 private:
  void resize(int matchCount);

  std::vector<double> rows_, rhs_, residual_, solution_;
  double h_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int m_ = 0;
  double c1x_ = 0, c2x_ = 0, c1y_ = 0, c2y_ = 0;
};
