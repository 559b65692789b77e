// One libpano13 step as GLSL text, for Transform::writeGlsl and for checking single steps.
#pragma once

#include <iosfwd>

#include "algorithms/PTools/Transform.h"

namespace ZerivBase {
namespace PTools {

// Writes the step's lines and the empty line that ends it. A function without a GLSL form
// writes "    // Unknown function " and its address instead, and gives false.
bool writeGlslStep(std::ostream& os, detail::Pano13StepFunction function, void* params);

}  // namespace PTools
}  // namespace ZerivBase
