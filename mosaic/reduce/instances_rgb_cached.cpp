// HDR merge instances of one group of the pixel-type list; the groups build in parallel.
#include "mosaic/reduce/HdrMergeStitchImpl.h"

namespace ZerivBase {
namespace Mosaic {

ZERIV_MOSAIC_RGB_CACHED_TYPES(ZERIV_MOSAIC_HDR_MERGE_INSTANTIATE)

}  // namespace Mosaic
}  // namespace ZerivBase
