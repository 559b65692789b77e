// The stitch run of a document: one uncropped equirectangular TIFF layer per image for the
// blender, within the 500 MiB budget of disk-backed images and on one thread per processor.
#pragma once

#include "panodata/PanoramaData.h"

#include <functional>
#include <string>

class virProgress;

namespace AppBase {
class ProgressDisplay;
}
namespace ZerivBase {
class Panorama;
class PanoramaOptions;
}

// What writes the layers: the engine's file stitcher, or a stand-in in tests.
using LayerWriter =
    std::function<void(ZerivBase::Panorama& document, AppBase::ProgressDisplay& display,
                       const ZerivBase::PanoramaOptions& options,
                       const ZerivBase::UIntSet& images, const std::string& prefix,
                       virProgress* progress)>;

constexpr long long kRemapCacheBudget = 524288000;  // bytes of disk-backed image blocks

// Command-line programs may let an interrupt end the process (status 130); the windowed
// program leaves the signal to the toolkit. Off by default.
void SetRemapInterruptExit(bool enabled);

// The document's output options as the run sets them: TIFF_m, no compression, uncropped, the
// width (a whole sphere twice as wide as high) and the projection.
ZerivBase::PanoramaOptions RemapOptions(const ZerivBase::Panorama& document, int width, int projection);

// Sets the options (TIFF_m, no compression, uncropped, width and projection), then has the
// writer write prefix%04d.tif. The block cache is reset whatever happens. 0, or a
// stitch_result code with the reason.
int RunRemap(ZerivBase::Panorama& document, int width, int projection, const std::string& prefix,
             virProgress* progress, const LayerWriter& writer, std::string& reason);
