/*
 * Fits a homography by turning each match into two linear equations, and applies it with the same
 * centring. computeCentroids has to run before estimate, and the centroids must stay unchanged
 * while the coefficients are in use, since transfer subtracts and adds them again.
 */
#include "stitch/matching/HomographyModel.h"

#include <iostream>

#include "stitch/matching/solveLinearLeastSquares.h"

namespace {
constexpr int kUnknowns = 8;
}

void HomographyModel::computeCentroids(const PointMatchList& matches) {
  c1x_ = c2x_ = c1y_ = c2y_ = 0;
  if (matches.empty()) return;
  for (const auto& m : matches) {
    c1x_ += m->x1;
    c2x_ += m->x2;
    c1y_ += m->y1;
    c2y_ += m->y2;
  }
  const double n = static_cast<double>(matches.size());
  c1x_ /= n;
  c2x_ /= n;
  c1y_ /= n;
  c2y_ /= n;
}

// Buffers are kept while the count stays the same; estimate overwrites every row and right-hand
// side.
void HomographyModel::resize(int matchCount) {
  if (m_ == matchCount) return;
  m_ = matchCount;
  rows_.assign(static_cast<std::size_t>(2 * m_) * kUnknowns, 0.0);
  rhs_.assign(2 * m_, 0.0);
  residual_.assign(2 * m_, 0.0);
  solution_.assign(kUnknowns, 0.0);
}

bool HomographyModel::estimate(const PointMatchList& matches) {
  if (matches.size() < 4) {
    std::cerr << "At least 4 matches are needed for homography";
    return false;
  }
  resize(static_cast<int>(matches.size()));
  for (int i = 0; i < m_; ++i) {
    const PointMatch& pm = *matches[i];
    const double u = pm.x1 - c1x_, v = pm.y1 - c1y_;
    const double up = pm.x2 - c2x_, vp = pm.y2 - c2y_;
    double* even = &rows_[static_cast<std::size_t>(2 * i) * kUnknowns];
    double* odd = even + kUnknowns;
    // Multiplying up = (h0 u + h1 v + h2) / (h6 u + h7 v + 1) by its denominator makes it linear
    // in h; the odd row holds that, the even row the same for vp.
    const double e[kUnknowns] = {0, 0, 0, u, v, 1, -u * vp, -v * vp};
    const double o[kUnknowns] = {u, v, 1, 0, 0, 0, -u * up, -v * up};
    for (int k = 0; k < kUnknowns; ++k) {
      even[k] = e[k];
      odd[k] = o[k];
    }
    rhs_[2 * i] = vp;
    rhs_[2 * i + 1] = up;
  }
  if (!solveLinearLeastSquares(rows_.data(), rhs_.data(), solution_.data(), residual_.data(),
                               2 * m_, kUnknowns)) {
    std::cerr << "Failed to solve the linear system";
    return false;
  }
  // Copied only after success, so a failed fit leaves the previous coefficients in place.
  for (int k = 0; k < kUnknowns; ++k) h_[k] = solution_[k];
  h_[8] = 1.0;
  return true;
}

void HomographyModel::transfer(double x, double y, double& xOut, double& yOut) const {
  const double u = x - c1x_, v = y - c1y_;
  const double w = h_[6] * u + h_[7] * v + h_[8];
  xOut = (h_[0] * u + h_[1] * v + h_[2]) / w + c2x_;
  yOut = (h_[3] * u + h_[4] * v + h_[5]) / w + c2y_;
}
