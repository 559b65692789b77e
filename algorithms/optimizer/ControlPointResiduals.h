// How far apart the two ends of each control point land in the panorama at the images' current
// orientations, without running the optimiser.
#pragma once

#include "panodata/PanoramaData.h"

namespace ZerivBase {

// Writes into every plain point's error the distance of its ends in panorama pixels of the
// document's output options (round the seam where the panorama closes), and a very large
// error where an end cannot be mapped. Line points keep theirs.
void measureControlPointErrors(PanoramaData& pano);

}  // namespace ZerivBase
