// The remappers, writers and stitches of one container family, and its dispatcher; one file
// per family keeps the build parallel.
#include "mosaic/StitchPanoIntern.h"

ZERIV_MOSAIC_GREY_WIDE_TYPES(ZERIV_MOSAIC_STITCH_INSTANTIATE)

namespace ZerivBase {
namespace Mosaic {

template <>
void stitchByPixelType<PixelFamily::GreyWide>(const PanoramaData& pano, const PanoramaOptions& options,
                                             AppBase::MultiProgressDisplay& progress, const std::string& basename,
                                             const std::set<unsigned>& images, const char* pixelType) {
  static const std::vector<PanoInternEntry> table{ZERIV_MOSAIC_GREY_WIDE_TYPES(ZERIV_MOSAIC_DISPATCH_ENTRY)};
  dispatchByPixelType(table, pano, options, progress, basename, images, pixelType);
}

}  // namespace Mosaic
}  // namespace ZerivBase
