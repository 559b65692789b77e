/*
 * Builds numbered file names by plain concatenation around a zero-padded number.
 */
#include "mosaic/OutputNames.h"

#include <cstdio>

namespace ZerivBase {
namespace Mosaic {

std::string numberedOutputName(const std::string& base, unsigned number, const std::string& suffix) {
  // A 32-bit number needs at most ten digits and the terminator; 7 becomes 0007.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04u", number);
  return base + digits + suffix;
}

}  // namespace Mosaic
}  // namespace ZerivBase
