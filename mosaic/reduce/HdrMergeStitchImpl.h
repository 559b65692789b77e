// The body of stitchHdrMerge; included by the instance files of mosaic/reduce only.
#pragma once

#include "mosaic/reduce/HdrMergeAccumulator.h"
#include "mosaic/reduce/HdrMergeStitch.h"
#include "mosaic/reduce/ReduceStitcherImpl.h"

namespace ZerivBase {
namespace Mosaic {

// Image and alpha types are deduced from the remapper argument, which has to match one of the
// instantiated pairs.
template <class ImageType, class AlphaType>
void stitchHdrMerge(const PanoramaData& pano, const PanoramaOptions& options, AppBase::MultiProgressDisplay& progress,
                    const std::string& basename, const std::set<unsigned>& images,
                    SingleImageRemapper<ImageType, AlphaType>& remapper) {
  // One accumulator serves the whole panorama, as the stitcher resets it before each pixel. An
  // image of RGBValue<float> merges in RGBValue<float>, one of RGBValue<unsigned short> in
  // RGBValue<double>.
  HdrMergeAccumulator<typename HdrMergeValue<typename ImageType::value_type>::type> accumulator;
  ReduceStitcher<ImageType, AlphaType> stitcher(pano, progress);
  stitcher.stitch(options, images, basename, remapper, accumulator);
}

// The names are unqualified, so expand this inside ZerivBase::Mosaic.
#define ZERIV_MOSAIC_HDR_MERGE_INSTANTIATE(Image, Alpha) template ZERIV_MOSAIC_HDR_MERGE_SIGNATURE_(Image, Alpha);

}  // namespace Mosaic
}  // namespace ZerivBase
