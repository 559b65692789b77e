// The remapper a stitch run hands its stitcher: it reads one source file into the run's
// container (with its alpha band, in the container's value range, flat-field corrected when
// the image asks for it) and has it remapped into the image's region of the panorama.
#pragma once

#include <future>
#include <map>
#include <memory>
#include <string>

#include <vigra/basicimage.hxx>
#include <vigra/diff2d.hxx>
#include <vigra/imageinfo.hxx>

#include "mosaic/MosaicImageTypes.h"
#include "mosaic/RemappedPanoImage.h"
#include "mosaic/SingleImageRemapper.h"
#include "panodata/PanoramaData.h"
#include "panodata/PanoramaOptions.h"
#include "panodata/ProgressDisplayMulti.h"
#include "panodata/SrcPanoImage.h"

namespace ZerivBase {
namespace Mosaic {

template <class ImageType, class AlphaType>
class FileRemapper : public SingleImageRemapper<ImageType, AlphaType> {
 public:
  using Remapped = typename SingleImageRemapper<ImageType, AlphaType>::Remapped;

  FileRemapper() = default;
  ~FileRemapper() override = default;

  // Reads, corrects and remaps the image; the caller owns the result until releaseRemapped.
  // Every failure is an exception and leaves nothing allocated. Only replaces the message of
  // the innermost progress task: "loading ", "flatfield vignetting correction ", "remapping ".
  Remapped* loadAndRemap(const PanoramaData& pano, const PanoramaOptions& options, unsigned imageNumber,
                         vigra::Rect2D outputRegion, AppBase::MultiProgressDisplay& progress) override;
  void releaseRemapped(Remapped* remapped) override { delete remapped; }
  // Reads the image's file on a thread of its own; loadAndRemap of that image takes the
  // pixels (or the read's error) from there.
  void prefetch(const PanoramaData& pano, unsigned imageNumber) override;

  // The image of the latest successful call (not owned; null after a failed one).
  Remapped* lastRemapped = nullptr;

 private:
  struct Source {
    Source(int width, int height) : pixels(width, height) {}
    std::string fileName;
    ImageType pixels;
    AlphaType alpha;
    vigra::ImageImportInfo::ICCProfile iccProfile;
  };
  static std::unique_ptr<Source> readSource(const std::string& fileName);
  // Reads under way, by image number; a destroyed remapper waits for them.
  std::map<unsigned, std::future<std::unique_ptr<Source>>> reads_;
};

// Configures remapped for the image and remaps source into it, with the source's alpha when
// it has one (alpha width > 0). A non-empty flat field is applied to source first.
template <class ImageType, class AlphaType, class RemapImage, class RemapAlpha>
void remapSourceImage(ImageType& source, const AlphaType& alpha, const vigra::BasicImage<float>& flatfield,
                      const SrcPanoImage& description, const PanoramaOptions& options, vigra::Rect2D outputRegion,
                      RemappedPanoImage<RemapImage, RemapAlpha>& remapped, AppBase::MultiProgressDisplay& progress);

#define ZERIV_MOSAIC_FILEREMAPPER_EXTERN_(Image, Alpha) extern template class FileRemapper<Image, Alpha>;
ZERIV_MOSAIC_IMAGE_TYPES(ZERIV_MOSAIC_FILEREMAPPER_EXTERN_)
#undef ZERIV_MOSAIC_FILEREMAPPER_EXTERN_

}  // namespace Mosaic
}  // namespace ZerivBase
