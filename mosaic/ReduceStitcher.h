// Reduces all remapped images of the set pixel by pixel into one panorama file (the HDR merge).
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
class ReduceStitcher : public Stitcher<ImageType, AlphaType> {
  using Base = Stitcher<ImageType, AlphaType>;

 public:
  using Remapper = typename Base::Remapper;
  using Base::stitch;

  ReduceStitcher(const PanoramaData& pano, AppBase::MultiProgressDisplay& progress) : Base(pano, progress) {}
  ~ReduceStitcher() override = default;

  // Reduces the set into a full-size panorama with the functor (reset, accumulate(value,
  // mask), result per pixel) and writes it as basename with the output format's extension.
  template <class Functor>
  void stitch(const PanoramaOptions& options, const std::set<unsigned>& images, const std::string& basename,
              Remapper& remapper, Functor& reduce);

  // Remaps every image of the set, keeps them all, and stores the reduced value of each
  // panorama pixel (alpha 255 where an image covers it, else 0). Both upper-left corners
  // stand for panorama pixel (0, 0).
  template <class PanoIterator, class PanoAccessor, class AlphaIterator, class AlphaAccessor, class Functor>
  void reduceImages(const PanoramaOptions& options, const std::set<unsigned>& images,
                    vigra::triple<PanoIterator, PanoIterator, PanoAccessor> pano,
                    std::pair<AlphaIterator, AlphaAccessor> alpha, Remapper& remapper, Functor& reduce);

  // Colour profile for the output file: that of the first remapped image that carries one.
  vigra::ImageImportInfo::ICCProfile iccProfile;
};

#define ZERIV_MOSAIC_REDUCESTITCHER_EXTERN_(Image, Alpha) extern template class ReduceStitcher<Image, Alpha>;
ZERIV_MOSAIC_IMAGE_TYPES(ZERIV_MOSAIC_REDUCESTITCHER_EXTERN_)
#undef ZERIV_MOSAIC_REDUCESTITCHER_EXTERN_

}  // namespace Mosaic
}  // namespace ZerivBase
