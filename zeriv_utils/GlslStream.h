// Streams for shader text. Numbers in GLSL need a point whatever the process locale, and the
// texts are compared byte for byte, so a double is written as a stream of precision 20 with
// showpoint writes it on the platform the texts were defined on: at most 17 significant digits
// of the value, the later positions as zeros (pi is 3.1415926535897931000, not glibc's exact
// expansion 3.1415926535897931160).
#pragma once

#include <iosfwd>
#include <sstream>

namespace zeriv_utils {

// The C locale with the 17-digit number writer: any stream imbued with it writes numbers so.
std::locale glslNumberLocale();

// Imbues the locale above and sets precision 20 and showpoint; no other flag changes.
void prepareGlslStream(std::ostream& os);

// A string stream prepared as above.
std::ostringstream makeGlslStream();

}  // namespace zeriv_utils
