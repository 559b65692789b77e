// Blends all remapped images of the set into one panorama file along nearest-feature seams.
#pragma once

#include <set>
#include <string>
#include <utility>

#include <vigra/imageinfo.hxx>
#include <vigra/utilities.hxx>

#include "mosaic/MosaicImageTypes.h"
#include "mosaic/Stitcher.h"

namespace ZerivBase {
namespace Mosaic {

template <class ImageType, class AlphaType>
class WeightedStitcher : public Stitcher<ImageType, AlphaType> {
  using Base = Stitcher<ImageType, AlphaType>;

 public:
  using Remapper = typename Base::Remapper;

  WeightedStitcher(const PanoramaData& pano, AppBase::MultiProgressDisplay& progress) : Base(pano, progress) {}
  ~WeightedStitcher() override = default;

  // Blends the set into a full-size panorama and writes it as basename with the extension of
  // the output format. Nothing is written when an image fails to load or remap.
  void stitch(const PanoramaOptions& options, const std::set<unsigned>& images, const std::string& basename,
              Remapper& remapper) override;

  // The blend loop over a caller's panorama and alpha (upper-left = panorama pixel (0, 0);
  // alpha 0 where nothing is placed yet). Leaves the "Stitching" task pushed for the caller to
  // pop. A precondition violation while blending one image is logged and that image skipped.
  template <class PanoIterator, class PanoAccessor, class AlphaIterator, class AlphaAccessor>
  void stitch(const PanoramaOptions& options, const std::set<unsigned>& images,
              vigra::triple<PanoIterator, PanoIterator, PanoAccessor> pano,
              std::pair<AlphaIterator, AlphaAccessor> alpha, Remapper& remapper);

  // Colour profile for the output file: that of the first remapped image that carries one.
  vigra::ImageImportInfo::ICCProfile iccProfile;
};

#define ZERIV_MOSAIC_WEIGHTEDSTITCHER_EXTERN_(Image, Alpha) extern template class WeightedStitcher<Image, Alpha>;
ZERIV_MOSAIC_IMAGE_TYPES(ZERIV_MOSAIC_WEIGHTEDSTITCHER_EXTERN_)
#undef ZERIV_MOSAIC_WEIGHTEDSTITCHER_EXTERN_

}  // namespace Mosaic
}  // namespace ZerivBase
