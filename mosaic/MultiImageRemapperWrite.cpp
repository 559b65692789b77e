// The one-file-per-image writer for every pixel type of the stitchers.
#include "mosaic/MultiImageRemapperWrite.h"

namespace ZerivBase {
namespace Mosaic {

#define ZERIV_MOSAIC_WRITE_INSTANTIATE_(Image, Alpha)                                                    \
  template void MultiImageRemapper<Image, Alpha>::writeRemappedImage(RemappedPanoImage<Image, Alpha>&, \
                                                                     unsigned, unsigned, const PanoramaOptions&);
ZERIV_MOSAIC_IMAGE_TYPES(ZERIV_MOSAIC_WRITE_INSTANTIATE_)
#undef ZERIV_MOSAIC_WRITE_INSTANTIATE_

}  // namespace Mosaic
}  // namespace ZerivBase
