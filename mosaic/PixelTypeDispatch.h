// A dispatcher's table: the pixel-type name of each member of a container family and the
// stitch of that member.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "panodata/PanoramaData.h"
#include "panodata/PanoramaOptions.h"
#include "panodata/ProgressDisplayMulti.h"

namespace ZerivBase {
namespace Mosaic {

struct PanoInternEntry {
  std::string pixelType;
  void (*stitch)(const PanoramaData&, const PanoramaOptions&, AppBase::MultiProgressDisplay&, const std::string&,
                 std::set<unsigned>);
};

// Runs the entry whose name equals pixelType exactly; std::runtime_error
// "Unsupported pixel type: " + name when none does.
void dispatchByPixelType(const std::vector<PanoInternEntry>& table, const PanoramaData& pano,
                         const PanoramaOptions& options, AppBase::MultiProgressDisplay& progress,
                         const std::string& basename, const std::set<unsigned>& images, const char* pixelType);

}  // namespace Mosaic
}  // namespace ZerivBase
