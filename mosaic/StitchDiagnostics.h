// The "ERROR: " lines of the stitch entry, written under the stitcher's own source name.
#pragma once

#include <string>

namespace ZerivBase {
namespace Mosaic {

// Writes the error line (source zeriv/mosaic/Stitcher, the given line and function), then
// throws std::runtime_error with the message.
[[noreturn]] void failWithStitcherLine(int line, const std::string& function, const std::string& message);

// "ns::f<A, B>" from g++'s "void ns::f(args) [with X = A; Y = B]".
std::string templateFunctionName(const char* prettyFunction);

}  // namespace Mosaic
}  // namespace ZerivBase
