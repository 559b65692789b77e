// File names of the stitch outputs and of the sources as the progress messages show them.
#pragma once

#include <string>

namespace ZerivBase {
namespace Mosaic {

// The part after the last "/" or "\" (both separators, since project files may come from
// either system); the whole string when it has neither.
std::string getPathFileName(const std::string& path);

// base + number left-filled with "0" to four digits (longer numbers keep every digit) + suffix.
// Bases should lie in the run's private temporary folder (platform::runTempDir()).
std::string numberedOutputName(const std::string& base, unsigned number, const std::string& suffix);

}  // namespace Mosaic
}  // namespace ZerivBase
