/*
 * Turns compiler and exception text into parts of a log line by plain string searches. The
 * instance name starts as the qualified function name, into which the template arguments found in
 * the "[with ...]" list are put; if any piece is missing, that name is returned as it is.
 */
#include "mosaic/weighted/StitchErrorName.h"

#include "zeriv_utils/diagnostics.h"

namespace ZerivBase {
namespace Mosaic {

namespace {

// The value of "key = value" in g++'s "[with ...]" list; nested brackets are kept whole.
std::string bindingOf(const std::string& pretty, const std::string& key) {
  const std::size_t with = pretty.rfind("[with ");
  if (with == std::string::npos) return {};
  const std::size_t at = pretty.find(key + " = ", with);
  if (at == std::string::npos) return {};
  // Skips the key and the three characters of " = ".
  std::size_t pos = at + key.size() + 3;
  const std::size_t start = pos;
  int depth = 0;
  for (; pos < pretty.size(); ++pos) {
    const char c = pretty[pos];
    if (c == '<' || c == '(') ++depth;
    if (c == '>' || c == ')') --depth;
    // Only a separator outside brackets ends the value: in "ImageType = Image<Pair<A, B> >;
    // AlphaType = M]" the image value is "Image<Pair<A, B> >".
    if (depth == 0 && (c == ';' || c == ']')) break;
  }
  return pretty.substr(start, pos - start);
}

}  // namespace

std::string stitcherInstanceName(const char* prettyFunction) {
  const std::string pretty(prettyFunction ? prettyFunction : "");
  std::string name = zeriv_utils::qualifiedFunctionName(prettyFunction);
  const std::string image = bindingOf(pretty, "ImageType");
  const std::string alpha = bindingOf(pretty, "AlphaType");
  const std::string params = "<ImageType, AlphaType>";
  const std::size_t at = name.find(params);
  if (image.empty() || alpha.empty() || at == std::string::npos) return name;
  return name.replace(at, params.size(), "<" + image + ", " + alpha + ">");
}

// A run of line breaks becomes one space, and none at the start: "\na\r\nb\n" gives "a b". Null
// gives an empty string.
std::string singleLineText(const char* text) {
  std::string out;
  for (const char* c = text ? text : ""; *c; ++c) {
    const bool newline = *c == '\n' || *c == '\r';
    if (!newline) {
      out += *c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace Mosaic
}  // namespace ZerivBase
