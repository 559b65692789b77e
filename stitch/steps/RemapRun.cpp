#include "stitch/steps/RemapRun.h"

#include "panodata/FullSphereSize.h"
#include "panodata/Panorama.h"
#include "panodata/PanoramaOptions.h"
#include "panodata/ProgressDisplay.h"
#include "panodata/ProgressDisplayMulti.h"
#include "mosaic/weighted/StitchErrorName.h"
#include "platform/orderly_exit.h"
#include "platform/processors.h"
#include "stitch/jobs/StitchResult.h"
#include "vigra_ext/CachedFileImageDirector.h"
#include "vigra_ext/ThreadManager.h"
#include "zeriv_utils/diagnostics.h"

#include <tiffio.h>

#include <atomic>
#include <cfenv>
#include <exception>
#include <iostream>
#include <new>
#include <string>

namespace {

std::atomic<bool> g_interruptExit{false};

// Disk-backed images left registered by a failed run would make the next run's budget fail.
struct DirectorReset {
  ~DirectorReset() { vigra::CachedFileImageDirector::getInstance().reset(); }
};

}  // namespace

void SetRemapInterruptExit(bool enabled) { g_interruptExit = enabled; }

ZerivBase::PanoramaOptions RemapOptions(const ZerivBase::Panorama& document, int width, int projection) {
  ZerivBase::PanoramaOptions options = document.outputOptions();
  options.outputFormat = 3;  // "TIFF_m": one file per image
  options.tiffCompression = "NONE";
  options.tiffSaveCropped = false;  // every layer the full panorama size
  options.blender = 2;
  options.remapper = 0;
  options.setProjection(projection);
  // A whole sphere stays twice as wide as high at every width, whatever size it had before.
  if (ZerivBase::coversFullSphere(options))
    ZerivBase::setFullSphereWidth(options, static_cast<unsigned>(width));
  else
    options.setWidth(static_cast<unsigned>(width), true);
  return options;
}

int RunRemap(ZerivBase::Panorama& document, int width, int projection, const std::string& prefix,
             virProgress* progress, const LayerWriter& writer, std::string& reason) {
  if (!writer) {
    reason = "this build has no file stitcher to remap the photos";
    ZERIV_ERROR(reason);
    return stitch_result::kUnavailable;
  }
  if (width <= 0) {
    reason = "the panorama width must be positive";
    return stitch_result::kStepFailed;
  }
  std::fesetround(FE_TONEAREST);
  // The run's folder is removed before the process ends with 130.
  if (g_interruptExit) platform::setInterruptExitStatus(130);
  try {
    DirectorReset resetAtEnd;
    vigra::CachedFileImageDirector::getInstance().setAllocation(kRemapCacheBudget);
    vigra_ext::ThreadManager::instance()->setThreadCount(platform::processorCount());

    document.assignOutputOptions(RemapOptions(document, width, projection));
    document.finishChanges();

    TIFFSetWarningHandler(nullptr);
    AppBase::StreamProgressDisplay display(std::cout);
    writer(document, display, document.outputOptions(), document.getActiveImageSet(), prefix,
           progress);
  } catch (const AppBase::ProgressCancelled&) {
    reason = "the stitch was cancelled";
    return stitch_result::kCancelled;
  } catch (const std::bad_alloc&) {
    const ZerivBase::PanoramaOptions& options = document.outputOptions();
    reason = "memory ran out while remapping the photos into the " + std::to_string(options.width) + " x " +
             std::to_string(options.height) + " panorama";
    ZERIV_ERROR(reason);
    return stitch_result::kNoMemory;
  } catch (const std::exception& e) {
    // vigra's messages start with a line break and span several lines.
    const std::string what = ZerivBase::Mosaic::singleLineText(e.what());
    reason = "remapping failed: " + (what.empty() ? std::string("the engine gave no reason") : what);
    ZERIV_ERROR(reason);
    return stitch_result::kException;
  }
  return stitch_result::kOk;
}
