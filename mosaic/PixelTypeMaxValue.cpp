/*
 * Looks a name up by linear search in a small constant table.
 */
#include "mosaic/PixelTypeMaxValue.h"

namespace ZerivBase {
namespace Mosaic {

double pixelTypeMaxValue(const std::string& pixelType) {
  static const struct {
    const char* name;
    double max;
  } table[] = {
      {"UINT8", 255.0},        {"INT8", 127.0},        {"UINT16", 65535.0},
      {"INT16", 32767.0},      {"UINT32", 4294967295.0}, {"INT32", 2147483647.0},
  };
  for (const auto& entry : table)
    if (pixelType == entry.name) return entry.max;
  // A misspelt name also ends here, without an error.
  return 1.0;
}

}  // namespace Mosaic
}  // namespace ZerivBase
