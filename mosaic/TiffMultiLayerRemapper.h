// The driver loop of MultiImageRemapper writing every remapped image as one layer of a single
// layered TIFF file, placed on the panorama canvas by its position tags.
#pragma once

#include <limits>
#include <string>
#include <type_traits>

#include <tiffio.h>

#include "mosaic/MultiImageRemapper.h"

namespace ZerivBase {
namespace Mosaic {

// The alpha sample of a layer of component type T for a full mask is the type's maximum, so
// opaque pixels read as opaque in any viewer: max/255 with the product rounded for integers,
// 1/255 for reals (so 255 gives exactly 1). Readers that shift an integer sample back to
// 8 bits still get the mask value.
template <class T>
constexpr double layerAlphaFactor() {
  if constexpr (std::is_floating_point_v<T>)
    return 1.0 / 255.0;
  else
    return static_cast<double>(std::numeric_limits<T>::max()) / 255.0;
}

template <class ImageType, class AlphaType>
class TiffMultiLayerRemapper : public MultiImageRemapper<ImageType, AlphaType> {
  using Base = MultiImageRemapper<ImageType, AlphaType>;

 public:
  using Remapped = typename Base::Remapped;

  TiffMultiLayerRemapper(const PanoramaData& pano, AppBase::MultiProgressDisplay& progress) : Base(pano, progress) {}
  // Leaves the file alone: closing it is closeOutput's job.
  ~TiffMultiLayerRemapper() override = default;

  // Creates basename + ".tif"; throws std::runtime_error naming the file when it cannot.
  void openOutput(const PanoramaOptions& options) override;
  // Appends one directory for an image with a non-empty region; every libtiff failure throws
  // std::runtime_error. Positions and the canvas are whole-panorama pixels.
  void writeRemappedImage(Remapped& remapped, unsigned imageNumber, unsigned imageCount,
                          const PanoramaOptions& options) override;
  // Closes the file. A file with a layer that failed half-way is removed rather than left
  // corrupt, and std::runtime_error says so.
  void closeOutput(const PanoramaOptions& options) override;

 protected:
  TIFF* m_tiff = nullptr;  // open between openOutput and closeOutput
  std::string m_fileName;
  bool m_broken = false;  // a layer failed part-way; the file cannot be trusted
};

#define ZERIV_MOSAIC_TIFFMULTILAYERREMAPPER_EXTERN_(Image, Alpha) \
  extern template class TiffMultiLayerRemapper<Image, Alpha>;
ZERIV_MOSAIC_IMAGE_TYPES(ZERIV_MOSAIC_TIFFMULTILAYERREMAPPER_EXTERN_)
#undef ZERIV_MOSAIC_TIFFMULTILAYERREMAPPER_EXTERN_

}  // namespace Mosaic
}  // namespace ZerivBase
