/*
 * Maps an output format number to the kind of output through a constant table, after a range
 * check. Formats that are not written still have an entry, so callers get a kind for them and an
 * exception only for a number outside the table.
 */
#include "mosaic/OutputKind.h"

#include <stdexcept>
#include <string>

namespace ZerivBase {
namespace Mosaic {

namespace {

// The position is the format number, so entries must not be reordered or left out: 5 gives
// LayeredTiff, 17 PerImageFiles.
constexpr OutputKind kKinds[] = {
    OutputKind::SingleFile,          // JPEG
    OutputKind::SingleFile,          // PNG
    OutputKind::SingleFile,          // TIFF
    OutputKind::PerImageFiles,       // TIFF_m
    OutputKind::MaskNotImplemented,  // TIFF_mask
    OutputKind::LayeredTiff,         // TIFF_multilayer
    OutputKind::MaskNotImplemented,  // TIFF_multilayer_mask
    OutputKind::Unsupported,         // PICT
    OutputKind::Unsupported,         // PSD
    OutputKind::Unsupported,         // PSD_m
    OutputKind::Unsupported,         // PSD_mask
    OutputKind::Unsupported,         // PAN
    OutputKind::Unsupported,         // IVR
    OutputKind::Unsupported,         // IVR_java
    OutputKind::Unsupported,         // VRML
    OutputKind::Unsupported,         // QTVR
    OutputKind::SingleFile,          // HDR
    OutputKind::PerImageFiles,       // HDR_m
    OutputKind::SingleFile,          // EXR
    OutputKind::PerImageFiles,       // EXR_m
};

}  // namespace

OutputKind outputKindOf(int outputFormat) {
  // The bound follows the table's length, but the range in the message is fixed text and must be
  // changed along with the table.
  if (outputFormat < 0 || outputFormat >= static_cast<int>(sizeof kKinds / sizeof kKinds[0]))
    throw std::runtime_error("output format " + std::to_string(outputFormat) +
                             " is not one of the formats 0 to 19");
  return kKinds[outputFormat];
}

}  // namespace Mosaic
}  // namespace ZerivBase
