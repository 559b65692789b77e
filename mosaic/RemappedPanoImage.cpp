/*
 * Works out which part of the panorama the output covers, and keeps one process-wide flag that
 * limits the graphics-card warning to one line per reset.
 */
#include "mosaic/RemappedPanoImage.h"

#include <atomic>
#include <stdexcept>
#include <string>

#include "zeriv_utils/diagnostics.h"

namespace ZerivBase {
namespace Mosaic {

vigra::Rect2D panoramaOutputArea(const PanoramaOptions& options) {
  // Beyond INT_MAX a size would wrap negative in the 32-bit rectangles.
  if (options.width == 0 || options.height == 0 || options.width > 0x7fffffffu || options.height > 0x7fffffffu)
    throw std::invalid_argument("the panorama size " + std::to_string(options.width) + " x " +
                                std::to_string(options.height) + " is not usable: width and height must be positive");
  vigra::Rect2D area(0, 0, static_cast<int>(options.width), static_cast<int>(options.height));
  // A region that misses the panorama leaves an empty rectangle instead of throwing.
  area &= options.outputRegion;
  return area;
}

namespace {
std::atomic<bool> gpuWarningDue{true};
}  // namespace

void resetGpuRemapWarning() { gpuWarningDue = true; }

void warnGpuRemapUnavailable() {
  // Reading and clearing the flag is one atomic step, so of several threads arriving together only
  // one writes the line.
  if (gpuWarningDue.exchange(false))
    ZERIV_WARN("remapping on the graphics card is not available; remapping on the processor instead");
}

}  // namespace Mosaic
}  // namespace ZerivBase
