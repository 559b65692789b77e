// The stitcher form of the panorama script: the output options and one "o" line per image
// with its own values (no links, optimise lines, control points, masks or option lines).
#pragma once

#include <ostream>

#include "panodata/PanoramaData.h"

namespace ZerivBase {

class Panorama;

// Writes the images of the set in ascending order with the caller's options. Returns false
// and writes nothing, with an error line, when the set names an image the document lacks or
// a file name or option text holds a double quote or a line break.
bool writeStitcherScript(const Panorama& pano, std::ostream& o, const PanoramaOptions& options,
                         const UIntSet& imgs);

}  // namespace ZerivBase
