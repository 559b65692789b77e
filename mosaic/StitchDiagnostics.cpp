/*
 * Writes the stitchers' error line and throws the matching exception, and turns the compiler's
 * description of a template function into the short name that line carries.
 */
#include "mosaic/StitchDiagnostics.h"

#include <stdexcept>

#include "zeriv_utils/diagnostics.h"

namespace ZerivBase {
namespace Mosaic {

void failWithStitcherLine(int line, const std::string& function, const std::string& message) {
  zeriv_utils::writeDiagnostic(zeriv_utils::LogLevel::Error, "zeriv/mosaic/Stitcher", line, function, message);
  throw std::runtime_error(message);
}

std::string templateFunctionName(const char* prettyFunction) {
  const std::string pretty(prettyFunction ? prettyFunction : "");
  std::string name = zeriv_utils::qualifiedFunctionName(prettyFunction);
  const std::size_t with = pretty.rfind("[with ");
  // A plain function has no "[with " part and keeps its bare name.
  if (with == std::string::npos) return name;
  std::string args;
  std::size_t pos = with + 6;
  const std::size_t end = pretty.rfind(']');
  // Each pass takes one "name = value" pair. "[with X = A; std::string = S; Y = B]" yields "<A,
  // B>"; the last pair stops at the bracket, so pos passes end and the loop finishes.
  while (pos < end) {
    const std::size_t eq = pretty.find(" = ", pos);
    if (eq == std::string::npos || eq > end) break;
    std::size_t stop = pretty.find("; ", eq);
    if (stop == std::string::npos || stop > end) stop = end;
    // g++ also spells out typedefs used in the signature ("std::string = ..."); only the
    // template parameters themselves are unqualified.
    const std::string param = pretty.substr(pos, eq - pos);
    if (param.find("::") == std::string::npos) {
      if (!args.empty()) args += ", ";
      args += pretty.substr(eq + 3, stop - eq - 3);
    }
    pos = stop + 2;
  }
  return name + "<" + args + ">";
}

}  // namespace Mosaic
}  // namespace ZerivBase
