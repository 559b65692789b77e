// The order in which the weighted stitcher blends its images: the lowest-numbered image first,
// then the others by how much of its footprint they overlap, most first (ties by number).
// Footprints come from the geometric alpha on a 400-pixel-wide miniature; no file is read.
#pragma once

#include <set>
#include <vector>

#include "panodata/PanoramaData.h"
#include "panodata/PanoramaOptions.h"

namespace ZerivBase {
namespace Mosaic {

// Appends every image of the set to order. options are the run's output options. Throws
// std::runtime_error "no images to stitch" for an empty set.
void estimateBlendOrder(const PanoramaData& pano, const PanoramaOptions& options, std::set<unsigned> images,
                        std::vector<unsigned>& order);

}  // namespace Mosaic
}  // namespace ZerivBase
