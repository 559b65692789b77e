// The full-scale value of a pixel-type name ("UINT8", "INT16", ...), by which the stitchers
// scale pixel values between types and set the output response's range.
#pragma once

#include <string>

namespace ZerivBase {
namespace Mosaic {

// 255, 127, 65535, 32767, 4294967295, 2147483647 for UINT8, INT8, UINT16, INT16, UINT32,
// INT32 (exact, case-sensitive); 1.0 for every other name, "FLOAT" and "DOUBLE" among them.
double pixelTypeMaxValue(const std::string& pixelType);

}  // namespace Mosaic
}  // namespace ZerivBase
