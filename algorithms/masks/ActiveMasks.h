// The masks in force for each image (its ActiveMasks), derived from the masks that the
// project draws: stack and lens masks reach the other images of their stack or lens, and a
// positive mask becomes an excluded area in the images that overlap it.
#pragma once

#include <functional>

#include "panodata/PanoramaData.h"

namespace ZerivBase {

// Write access to a stored image of the document; the document passes its own, so that the
// derived lists are written without marking images changed.
using WritableImage = std::function<SrcPanoImage&(unsigned int image)>;

// Rebuilds every image's ActiveMasks from the Masks of all images.
void recomputeActiveMasks(const PanoramaData& panorama, const WritableImage& image);

// Adds the mask of the source image, carried into each target's pixels through the panorama,
// to the targets' ActiveMasks (the source itself is skipped).
void propagateMaskToImages(const PanoramaData& panorama, const WritableImage& image, const ImageMask& mask,
                           unsigned int source, const UIntSet& targets);

}  // namespace ZerivBase
