// Whether two photos look alike, compared by their small detection pictures: at the same place
// (one view shot twice, as in an exposure bracket on a tripod) or over the overlap that a
// pair's homography claims. Both compare the pictures' gradients cell by cell, in logarithmic
// brightness, so that a change of exposure does not count as a difference.
#pragma once

#include <functional>
#include <vector>

#include "photos/DetectionLook.h"

// The gradients of one look, made once and compared with many.
class LookGradients {
 public:
  explicit LookGradients(const DetectionLook& look);

  const DetectionLook& look() const { return *look_; }
  // Log brightness, lightly smoothed.
  const std::vector<float>& level() const { return level_; }
  const std::vector<float>& gx() const { return gx_; }
  const std::vector<float>& gy() const { return gy_; }

 private:
  const DetectionLook* look_;
  std::vector<float> level_, gx_, gy_;
};

// Maps a point of the first photo's detection picture into the second's; false when it has
// no place there.
using DetectionMapping = std::function<bool(double x, double y, double& xOut, double& yOut)>;

struct CellAgreement {
  int textured = 0;  // cells with structure in both directions in both photos
  int alike = 0;     // of those, the cells whose gradients agree
};

// The two looks compared at the same place.
CellAgreement agreementInPlace(const LookGradients& a, const LookGradients& b);
// The second look brought into the first's frame by the mapping, compared where both show.
CellAgreement agreementOverOverlap(const LookGradients& a, const LookGradients& b,
                                   const DetectionMapping& aToB);

// One view seen twice: the whole picture agrees at the same place, not a mark in a corner.
bool isSameView(const CellAgreement& inPlace);
// Two photos that are not one view: whatever keeps its pixel place in both is the camera's (a
// stamp, dust, a tripod), not the scene's. The matcher drops such matches; the mark finder looks
// for such pixels across the views of a set.
bool areOtherViews(const LookGradients& a, const LookGradients& b);
// Too little structure in the overlap to tell, or it looks alike.
bool overlapMayAgree(const CellAgreement& overlap);
