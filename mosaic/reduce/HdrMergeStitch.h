// The HDR merge of a stitch run: a ReduceStitcher with an HdrMergeAccumulator for the image
// type, writing one panorama file.
#pragma once

#include <set>
#include <string>

#include "mosaic/MosaicImageTypes.h"
#include "mosaic/SingleImageRemapper.h"
#include "panodata/PanoramaData.h"
#include "panodata/PanoramaOptions.h"
#include "panodata/ProgressDisplayMulti.h"

namespace ZerivBase {
namespace Mosaic {

// Declared without a body here, so a caller's code links against an instance built elsewhere; a
// pair outside the image type list has none and fails at link time.
template <class ImageType, class AlphaType>
void stitchHdrMerge(const PanoramaData& pano, const PanoramaOptions& options, AppBase::MultiProgressDisplay& progress,
                    const std::string& basename, const std::set<unsigned>& images,
                    SingleImageRemapper<ImageType, AlphaType>& remapper);

// Holds neither the template keyword nor a closing semicolon, so that the extern declarations and
// the instance definitions can share one signature and cannot drift apart.
#define ZERIV_MOSAIC_HDR_MERGE_SIGNATURE_(Image, Alpha)                                                        \
  void stitchHdrMerge<Image, Alpha>(const PanoramaData&, const PanoramaOptions&, AppBase::MultiProgressDisplay&, \
                                    const std::string&, const std::set<unsigned>&,                             \
                                    SingleImageRemapper<Image, Alpha>&)
#define ZERIV_MOSAIC_HDR_MERGE_EXTERN_(Image, Alpha) extern template ZERIV_MOSAIC_HDR_MERGE_SIGNATURE_(Image, Alpha);
// Every pair of this list is promised an instance, so a pair added to it also has to reach one of
// the instance files.
ZERIV_MOSAIC_IMAGE_TYPES(ZERIV_MOSAIC_HDR_MERGE_EXTERN_)
#undef ZERIV_MOSAIC_HDR_MERGE_EXTERN_

}  // namespace Mosaic
}  // namespace ZerivBase
