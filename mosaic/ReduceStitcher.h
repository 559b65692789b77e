// Reduces all remapped images of the set pixel by pixel into one panorama file (the HDR merge).
#pragma once

#include <vigra/imageinfo.hxx>

#include "mosaic/MosaicImageTypes.h"
#include "mosaic/Stitcher.h"

namespace ZerivBase {
namespace Mosaic {

template <class ImageType, class AlphaType>
class ReduceStitcher : public Stitcher<ImageType, AlphaType> {
  using Base = Stitcher<ImageType, AlphaType>;

 public:
  ReduceStitcher(const PanoramaData& pano, AppBase::MultiProgressDisplay& progress) : Base(pano, progress) {}
  ~ReduceStitcher() override = default;

  // Colour profile for the output file: that of the first remapped image that carries one.
  vigra::ImageImportInfo::ICCProfile iccProfile;
};

#define ZERIV_MOSAIC_REDUCESTITCHER_EXTERN_(Image, Alpha) extern template class ReduceStitcher<Image, Alpha>;
ZERIV_MOSAIC_IMAGE_TYPES(ZERIV_MOSAIC_REDUCESTITCHER_EXTERN_)
#undef ZERIV_MOSAIC_REDUCESTITCHER_EXTERN_

}  // namespace Mosaic
}  // namespace ZerivBase
