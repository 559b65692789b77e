// The driver loop of MultiImageRemapper writing every remapped image as one layer of a single
// layered TIFF file, placed on the panorama canvas by its position tags.
#pragma once

#include <tiffio.h>

#include "mosaic/MultiImageRemapper.h"

namespace ZerivBase {
namespace Mosaic {

template <class ImageType, class AlphaType>
class TiffMultiLayerRemapper : public MultiImageRemapper<ImageType, AlphaType> {
  using Base = MultiImageRemapper<ImageType, AlphaType>;

 public:
  TiffMultiLayerRemapper(const PanoramaData& pano, AppBase::MultiProgressDisplay& progress) : Base(pano, progress) {}
  // Leaves the file alone: closing it is closeOutput's job.
  ~TiffMultiLayerRemapper() override = default;

 protected:
  TIFF* m_tiff = nullptr;  // open between openOutput and closeOutput
};

#define ZERIV_MOSAIC_TIFFMULTILAYERREMAPPER_EXTERN_(Image, Alpha) extern template class TiffMultiLayerRemapper<Image, Alpha>;
ZERIV_MOSAIC_IMAGE_TYPES(ZERIV_MOSAIC_TIFFMULTILAYERREMAPPER_EXTERN_)
#undef ZERIV_MOSAIC_TIFFMULTILAYERREMAPPER_EXTERN_

}  // namespace Mosaic
}  // namespace ZerivBase
