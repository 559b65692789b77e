// The control points that an aligned panorama contradicts. Look-alike matches between photos
// that do not overlap (a clear sky, distant fields) agree with one homography within their
// pair, so no filter of one pair rejects them; the alignment of every pair at once leaves them
// tens to hundreds of pixels off while the true points meet within a pixel or two.
#pragma once

#include <vector>

#include "panodata/PanoramaData.h"

namespace ZerivBase {

// The residual (panorama pixels at the document's output scale) beyond which a point
// contradicts the panorama: five times the median over image pairs of each pair's median
// residual, and at least a hundredth of the longest photo side. A pair whose median residual
// is beyond it, or beyond three hundredths of that side, is off together.
double contradictionLimit(const PanoramaData& pano);

// What to drop after an optimisation, as control-point numbers in ascending order: every
// matched point of each pair whose points are off together (its median beyond the limit) or
// whose photos do not overlap at their optimised positions while some of its points are off
// (such a pair has no true points), and every other matched point beyond the limit. Empty when
// every point agrees. Points set by hand and line points are never chosen.
std::vector<unsigned int> contradictedPoints(const PanoramaData& pano);

}  // namespace ZerivBase
