// Small copies of a placed panorama's photos, read side by side, for the steps that look at the
// photos once they are placed.
#pragma once

#include "algorithms/photometric/OverlapSamples.h"

#include <vector>

namespace ZerivBase {
class Panorama;
}

// One picture per image, at most width pixels wide (an empty picture where the file does not
// read or its shape is not the document's: the photo then takes no part).
std::vector<ZerivBase::Photometric::SamplePicture> ReadSamplePictures(const ZerivBase::Panorama& pano, int width);

// Pointers into pictures, null where a picture is empty.
std::vector<const ZerivBase::Photometric::SamplePicture*> PicturePointers(
    const std::vector<ZerivBase::Photometric::SamplePicture>& pictures);
