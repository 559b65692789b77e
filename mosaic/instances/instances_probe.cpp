// The remapped images that are only set up and asked for their geometric alpha.
#include "mosaic/RemappedPanoImageImpl.h"

namespace ZerivBase {
namespace Mosaic {

#define ZERIV_MOSAIC_PROBE_INSTANTIATE_(Image, Alpha) ZERIV_MOSAIC_PROBE_MEMBERS_(, Image, Alpha)
ZERIV_MOSAIC_PROBE_TYPES(ZERIV_MOSAIC_PROBE_INSTANTIATE_)

}  // namespace Mosaic
}  // namespace ZerivBase
