// File names of the stitch outputs and of the sources as the progress messages show them.
#pragma once

#include <string>

#include "zeriv_utils/PathUtils.h"

namespace ZerivBase {
namespace Mosaic {

// The part after the last "/" or "\" (project files may come from either system).
using ZerivBase::getPathFileName;

// base + number left-filled with "0" to four digits (longer numbers keep every digit) + suffix.
// Bases should lie in the run's private temporary folder (platform::runTempDir()).
std::string numberedOutputName(const std::string& base, unsigned number, const std::string& suffix);

}  // namespace Mosaic
}  // namespace ZerivBase
