// Control points from detection-image pixels back to the full-size crop's pixels.
#pragma once

#include <vector>

#include "panodata/ControlPoint.h"
#include "stitch/matching/DetectionParams.h"

// Pixel centres map onto pixel centres, each axis at its own scale; a circular fisheye's
// points first leave the resampled detection image.
void toCropPixels(const DetectionParams& params, std::vector<ZerivBase::ControlPoint>& points);
