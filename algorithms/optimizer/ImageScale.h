// How many photo pixels one panorama pixel spans at the panorama centre; the stitch sets the
// output width from it.
#pragma once

#include "panodata/PanoramaData.h"

namespace ZerivBase {

// For the image turned to the panorama centre (orientation and translation 0).
double computeImageScale(const SrcPanoImage& image, const PanoramaOptions& options);

// The largest image scale of the document in its own output options; 1.0 without images.
double computePanoramaScale(const PanoramaData& pano);

}  // namespace ZerivBase
