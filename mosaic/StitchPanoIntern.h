// The body of stitchPanoIntern and the dispatch table of one container family; included by
// the instance files of mosaic/dispatch only.
#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <vigra/codec.hxx>

#include "mosaic/FileRemapperImpl.h"
#include "mosaic/MultiImageRemapper.h"
#include "mosaic/OutputKind.h"
#include "mosaic/PixelTypeDispatch.h"
#include "mosaic/StitchPanorama.h"
#include "mosaic/StitchDiagnostics.h"
#include "mosaic/TiffMultiLayerRemapper.h"
#include "mosaic/reduce/HdrMergeStitch.h"
#include "mosaic/WeightedStitcher.h"

namespace ZerivBase {
namespace Mosaic {

namespace detail {

// MultiImageRemapper with its own one-file-per-image writer, as a complete type.
template <class ImageType, class AlphaType>
class PerImageFileRemapper final : public MultiImageRemapper<ImageType, AlphaType> {
  using Base = MultiImageRemapper<ImageType, AlphaType>;

 public:
  using Base::Base;
  void writeRemappedImage(typename Base::Remapped& remapped, unsigned imageNumber, unsigned imageCount,
                          const PanoramaOptions& options) override {
    // The qualified call bypasses virtual dispatch; an unqualified one would enter this override
    // again without end.
    Base::writeRemappedImage(remapped, imageNumber, imageCount, options);
  }
};

// Callers name the Stitcher type and Remapper is deduced. The stitcher lives on the stack for one
// run, so it is destroyed on return and on an exception alike.
template <class Stitcher, class Remapper>
void runStitcher(const PanoramaData& pano, const PanoramaOptions& options, AppBase::MultiProgressDisplay& progress,
                 const std::string& basename, const std::set<unsigned>& images, Remapper& remapper) {
  Stitcher stitcher(pano, progress);
  stitcher.stitch(options, images, basename, remapper);
}

}  // namespace detail

// The output format picks the stitcher, while the template arguments fix the containers it works
// in. The remapper is created before the switch, so the stitchers that write files share one
// construction and borrow it by reference.
template <class ImageType, class AlphaType>
void stitchPanoIntern(const PanoramaData& pano, const PanoramaOptions& options, AppBase::MultiProgressDisplay& progress,
                      const std::string& basename, std::set<unsigned> images) {
  const OutputKind kind = outputKindOf(options.outputFormat);
  FileRemapper<ImageType, AlphaType> remapper;
  switch (kind) {
    case OutputKind::SingleFile:
      // outputMode is looked at for single files only. Per-image and layered formats run the same
      // stitcher in either mode, in whatever containers the caller chose.
      if (options.outputMode == 1) {
        stitchHdrMerge<ImageType, AlphaType>(pano, options, progress, basename, images, remapper);
        return;
      }
      detail::runStitcher<WeightedStitcher<ImageType, AlphaType>>(pano, options, progress, basename, images, remapper);
      return;
    case OutputKind::PerImageFiles:
      detail::runStitcher<detail::PerImageFileRemapper<ImageType, AlphaType>>(pano, options, progress, basename,
                                                                              images, remapper);
      return;
    case OutputKind::LayeredTiff:
      detail::runStitcher<TiffMultiLayerRemapper<ImageType, AlphaType>>(pano, options, progress, basename, images,
                                                                        remapper);
      return;
    case OutputKind::MaskNotImplemented:
      // failWithStitcherLine never returns, so this case cannot run on into the next and needs no
      // break. The line number is a fixed literal that does not follow edits here, and
      // __PRETTY_FUNCTION__ has to be expanded in this body to name this instance's image types.
      failWithStitcherLine(1286, templateFunctionName(__PRETTY_FUNCTION__), "multi mask stitching not implemented!");
    case OutputKind::Unsupported:
      failWithStitcherLine(1289, templateFunctionName(__PRETTY_FUNCTION__),
                           "output format " + PanoramaOptions::getFormatName(options.outputFormat) + "not supported");
  }
}

// Builds one table row: the component type's name is the key that dispatchByPixelType compares
// with the requested pixel type, and the function pointer is the instance for that pair. The key
// describes a component, not a whole pixel, so grey and RGB rows of one type share a name and must
// sit in separate tables.
template <class ImageType, class AlphaType>
PanoInternEntry panoInternEntry() {
  return {vigra::TypeAsString<ImageComponent<ImageType>>::result(), &stitchPanoIntern<ImageType, AlphaType>};
}

}  // namespace Mosaic
}  // namespace ZerivBase

// The remapper, writer and stitch of one (image, alpha) pair, and its dispatcher row.
#define ZERIV_MOSAIC_STITCH_INSTANTIATE(Image, Alpha)                                                           \
  template class ::ZerivBase::Mosaic::FileRemapper<Image, Alpha>;                                               \
  template void ::ZerivBase::Mosaic::stitchPanoIntern<Image, Alpha>(                                            \
      const ::ZerivBase::PanoramaData&, const ::ZerivBase::PanoramaOptions&, ::AppBase::MultiProgressDisplay&, \
      const std::string&, std::set<unsigned>);
// The trailing comma lets entries stand one after another inside a braced table.
#define ZERIV_MOSAIC_DISPATCH_ENTRY(Image, Alpha) ::ZerivBase::Mosaic::panoInternEntry<Image, Alpha>(),
