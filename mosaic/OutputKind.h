// What a stitch does for each of the twenty output formats: one blended file, one file per
// image, one layered TIFF, or nothing (formats this stitcher does not write).
#pragma once

namespace ZerivBase {
namespace Mosaic {

enum class OutputKind { SingleFile, PerImageFiles, LayeredTiff, MaskNotImplemented, Unsupported };

// Throws std::runtime_error for a number outside 0..19.
OutputKind outputKindOf(int outputFormat);

}  // namespace Mosaic
}  // namespace ZerivBase
