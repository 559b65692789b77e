// Which rectangle of the panorama each source image can cover, estimated on a miniature of
// the panorama (180 pixels on its longer side) before any pixel is remapped.
#pragma once

#include <set>
#include <vector>

#include <vigra/basicimage.hxx>
#include <vigra/diff2d.hxx>

#include "algorithms/PTools/Transform.h"
#include "panodata/PanoramaData.h"
#include "panodata/PanoramaOptions.h"
#include "panodata/SrcPanoImage.h"

namespace ZerivBase {
namespace Mosaic {

// Maps every miniature pixel of the region of interest into the source (panorama-to-image
// transform); a pixel is covered when it lands in the crop area and outside the active masks.
// The covered area, grown by one miniature pixel, gives the region: its box scaled back to
// panorama pixels and clipped to the region of interest and the panorama. Fills the region,
// the miniature coverage mask (255 covered) and the scale (miniature pixels per panorama
// pixel). Throws std::invalid_argument for a panorama without pixels.
void estimateImageCoverage(const SrcPanoImage& src, const PanoramaOptions& options, const PTools::Transform& transform,
                           vigra::Rect2D& region, vigra::BasicImage<unsigned char>& coverage, double& scale);

// The region alone.
void estimateImageCoverageRect(const SrcPanoImage& src, const PanoramaOptions& options,
                               const PTools::Transform& transform, vigra::Rect2D& region);

// The region of image imageNumber of the document.
vigra::Rect2D estimateOutputRoi(const PanoramaData& pano, const PanoramaOptions& options, unsigned imageNumber);

// One region per image of the set, in ascending image number.
std::vector<vigra::Rect2D> estimateOutputRois(const PanoramaData& pano, const PanoramaOptions& options,
                                              const std::set<unsigned>& images);

}  // namespace Mosaic
}  // namespace ZerivBase
