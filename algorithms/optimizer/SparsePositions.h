// The orientations of all photos fitted at once to their control points on a sparse solver:
// a step costs as much as the points, not as the photos times the points as in the dense
// optimiser's run, so large sets are placed in about linear time.
#pragma once

#include <vector>

#include "panodata/PanoramaData.h"

namespace ZerivBase {

// Fits roll, pitch and yaw of the images marked free (the lens as it is, the others fixed)
// to the angles between the two rays of every control point, Huber-weighted at the output
// options' sigma (wrong matches pull it less than the optimiser's run, the same where all
// agree), and writes each point's error as the optimiser reports it (the angle in pixels of a
// full turn of the output width). False, and nothing changed, when no image is free, a point
// is not a plain one or an end cannot be mapped.
bool optimizePositionsSparse(PanoramaData& pano, const std::vector<bool>& free);

}  // namespace ZerivBase
