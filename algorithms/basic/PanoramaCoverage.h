// Which directions of the full sphere a set of images covers, one pixel per degree: column x
// holds yaws x - 180 .. x - 179, row y pitches 90 - y .. 89 - y. Centring and the field of
// view of a panorama read it; callers may pass their own source of it (the stitchers'
// remapped images, or a fixed mask in tests).
#pragma once

#include <functional>

#include <vigra/stdimage.hxx>

#include "panodata/PanoramaData.h"

namespace ZerivBase {

using CoverageMask = vigra::BImage;  // 360 x 180, non-zero where covered
constexpr int coverageWidth = 360;
constexpr int coverageHeight = 180;

// An equirectangular panorama of the full sphere, 360 x 180 pixels.
PanoramaOptions coverageOptions();

// The union of the given images' coverage.
using PanoramaCoverage = std::function<CoverageMask(const PanoramaData& panorama, const UIntSet& images)>;

// Each image remapped into coverageOptions() by geometry alone: a panorama pixel is covered
// when it maps into the image's crop area and outside its active masks.
CoverageMask geometricCoverage(const PanoramaData& panorama, const UIntSet& images);

}  // namespace ZerivBase
