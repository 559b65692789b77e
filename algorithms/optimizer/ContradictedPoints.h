// The control points that an aligned panorama contradicts. Look-alike matches between photos
// that do not overlap (a clear sky, distant fields) agree with one homography within their
// pair, so no filter of one pair rejects them; the alignment of every pair at once leaves them
// tens to hundreds of pixels off while the true points meet within a pixel or two.
#pragma once

#include <vector>

#include "panodata/PanoramaData.h"

namespace ZerivBase {

struct PointJudgement {
  // Control-point numbers to drop, ascending.
  std::vector<unsigned int> off;
  // Of those, the points of pairs whose photos do not overlap (ascending): what an alignment
  // that may be a little off elsewhere still shows for certain.
  std::vector<unsigned int> apart;
  // The residual (panorama pixels at the document's output scale) beyond which a point
  // counted as off.
  double limit = 0.0;
  // The typical pair is further off than any lens or match explains: no panorama that the
  // points agree on.
  bool pairsMissTogether = false;
};

// The limit is ten times the median over image pairs of each pair's median residual, at least
// a fiftieth of the longest photo side, and at least atLeast (an earlier round's, so that a
// re-run does not peel the tail of a spread that was judged before). Off: every matched point
// of each pair whose median is beyond the limit, or whose photos do not overlap at their
// optimised positions while some of its points are beyond it (such a pair has no true points),
// and every other matched point beyond the limit. The pairs miss together when that median
// over pairs is beyond a twentieth of the longest side. Points set by hand and line points are
// never off.
PointJudgement judgeControlPoints(const PanoramaData& pano, double atLeast = 0.0);

}  // namespace ZerivBase
