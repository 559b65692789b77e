// Blends all remapped images of the set into one panorama file along nearest-feature seams.
#pragma once

#include <vigra/imageinfo.hxx>

#include "mosaic/MosaicImageTypes.h"
#include "mosaic/Stitcher.h"

namespace ZerivBase {
namespace Mosaic {

template <class ImageType, class AlphaType>
class WeightedStitcher : public Stitcher<ImageType, AlphaType> {
  using Base = Stitcher<ImageType, AlphaType>;

 public:
  WeightedStitcher(const PanoramaData& pano, AppBase::MultiProgressDisplay& progress) : Base(pano, progress) {}
  ~WeightedStitcher() override = default;

  // Colour profile for the output file: that of the first remapped image that carries one.
  vigra::ImageImportInfo::ICCProfile iccProfile;
};

#define ZERIV_MOSAIC_WEIGHTEDSTITCHER_EXTERN_(Image, Alpha) extern template class WeightedStitcher<Image, Alpha>;
ZERIV_MOSAIC_IMAGE_TYPES(ZERIV_MOSAIC_WEIGHTEDSTITCHER_EXTERN_)
#undef ZERIV_MOSAIC_WEIGHTEDSTITCHER_EXTERN_

}  // namespace Mosaic
}  // namespace ZerivBase
