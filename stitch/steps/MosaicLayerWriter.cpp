/*
 * Wraps the engine's file stitcher in a function that builds a new stitcher for each call and runs
 * it; it captures nothing, so no state passes between calls.
 */
#include "stitch/steps/MosaicLayerWriter.h"

#include "mosaic/algorithms/MosaicFileOutputStitcher.h"
#include "panodata/Panorama.h"

LayerWriter MosaicLayerWriter() {
  return [](ZerivBase::Panorama& document, AppBase::ProgressDisplay& display,
            const ZerivBase::PanoramaOptions& options, const ZerivBase::UIntSet& images,
            const std::string& prefix, virProgress* progress) {
    ZerivBase::MosaicFileOutputStitcher stitcher(document, &display, options, images, prefix,
                                                 progress);
    stitcher.run();
  };
}
