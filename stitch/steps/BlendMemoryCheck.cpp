#include "stitch/steps/BlendMemoryCheck.h"

#include "algorithms/PTools/Transform.h"
#include "mosaic/ImageCoverage.h"
#include "panodata/Panorama.h"
#include "panodata/PanoramaOptions.h"
#include "platform/memory_shortfall.h"
#include "platform/processors.h"
#include "stitch/WorkerTeam.h"
#include "stitch/steps/RemapRun.h"

#include <vigra/impex.hxx>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace {

// The blender's sample size for layers of a pixel type, as it picks its pixel type.
int sampleBytesOf(const std::string& type) {
  if (type == "UINT8") return 1;
  if (type == "UINT16" || type == "INT16") return 2;
  return 4;
}

// The layers' pixel type: the one the options ask for, else the first photo's (as the
// stitcher picks it).
int layerSampleBytes(const ZerivBase::Panorama& document, const ZerivBase::PanoramaOptions& options, unsigned image) {
  if (options.outputMode == 1) return sampleBytesOf("FLOAT");
  if (!options.outputPixelType.empty()) return sampleBytesOf(options.outputPixelType);
  try {
    return sampleBytesOf(vigra::ImageImportInfo(document.imageCopy(image).getFilename().c_str()).getPixelType());
  } catch (const std::exception&) {
    return 1;  // the remap names an unreadable photo itself
  }
}

}  // namespace

kjblend::BlendMemory EstimateRemapBlend(const ZerivBase::Panorama& document, int width, int projection,
                                        vigra::Size2D& canvas, const std::string& output) {
  const ZerivBase::PanoramaOptions options = RemapOptions(document, width, projection);
  canvas = vigra::Size2D(int(options.width), int(options.height));
  kjblend::LayerCoverage layers;
  layers.canvas = canvas;
  const ZerivBase::UIntSet images = document.getActiveImageSet();
  if (images.empty()) return {};
  // The blender takes the layers in image order; each photo's coverage is its own, so the
  // photos are mapped on threads side by side.
  std::vector<ZerivBase::SrcPanoImage> sources;
  for (unsigned image : images) sources.push_back(document.imageCopy(image));
  const int count = static_cast<int>(sources.size());
  layers.masks.resize(sources.size());
  std::vector<double> scales(sources.size(), 0.0);
  WorkerTeam team(std::min(count, platform::processorCount()));
  team.forChunks(0, count, 1, [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
      ZerivBase::PTools::Transform transform;
      transform.initPanoToImage(sources[i], options);
      vigra::Rect2D region;
      ZerivBase::Mosaic::estimateImageCoverage(sources[i], options, transform, region, layers.masks[i],
                                               scales[i]);
    }
  });
  layers.scale = scales.back();
  return kjblend::estimateBlendMemory(layers, layerSampleBytes(document, options, *images.begin()), output);
}

std::string BlendMemoryShortfall(const kjblend::BlendMemory& need, const platform::MemoryRoom& room,
                                 vigra::Size2D canvas) {
  const std::optional<platform::MemoryShortfall> worst = platform::memoryShortfall(need.resident, need.mapped, room);
  if (!worst) return {};
  return "#0203006 There is not enough memory to blend a " + std::to_string(canvas.x) + " x " +
         std::to_string(canvas.y) + " panorama: it needs " + platform::memorySizeText(worst->needed) + ", and " +
         platform::memorySizeText(worst->there) + " is " + worst->what +
         ". Nothing was written; choose a smaller width or close other programs.";
}
