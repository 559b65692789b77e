/*
 * Counts nesting and attributes in one forward scan, with no tree and no recursion, so the depth
 * of the text costs no stack. Each turn finds the next '<', tells from the characters behind it
 * what begins there, and goes on past its end. It measures and does not validate: malformed text
 * gets counts too, and refusing it is left to the parser.
 */
#include "settings/xml/XmlNesting.h"

namespace xml {
namespace {

// The position just past the first `end` at or after `from`, or the end of the text.
std::size_t skipPast(std::string_view text, std::size_t from, std::string_view end) {
  std::size_t at = text.find(end, from);
  return at == std::string_view::npos ? text.size() : at + end.size();
}

}  // namespace

XmlShape MeasureXmlShape(std::string_view text, const XmlShape& limits) {
  XmlShape shape;
  std::size_t depth = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) break;
    std::string_view rest = text.substr(lt);
    // Comments and CDATA are tested before the plain "<!", which they also begin with; they may
    // contain '<' and '>' that must not count as tags.
    if (rest.substr(0, 4) == "<!--") {
      i = skipPast(text, lt + 4, "-->");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      i = skipPast(text, lt + 9, "]]>");
    } else if (rest.substr(0, 2) == "<?") {
      i = skipPast(text, lt + 2, "?>");
    } else if (rest.substr(0, 2) == "<!") {
      i = skipPast(text, lt + 2, ">");
    } else if (rest.substr(0, 2) == "</") {
      // A stray closing tag must not take the unsigned depth below zero, where it would wrap to a
      // huge value.
      if (depth > 0) --depth;
      i = skipPast(text, lt + 2, ">");
    } else {
      // An opening tag: find its end outside quoted attribute values; every '=' there
      // starts an attribute's value.
      std::size_t j = lt + 1;
      std::size_t attributes = 0;
      // Holds the open quote character, or 0 outside a value. In <a b="x>y=z"> the quoted '>' does
      // not end the tag and the quoted '=' is not counted, which leaves one attribute.
      char quote = 0;
      for (; j < text.size(); ++j) {
        char c = text[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '=') {
          ++shape.attributes;
          if (++attributes > shape.attributesPerElement) shape.attributesPerElement = attributes;
          if (shape.attributesPerElement > limits.attributesPerElement ||
              shape.attributes > limits.attributes)
            return shape;
        } else if (c == '>') {
          break;
        }
      }
      // A '/' right before the '>' marks an element without content, which opens no level:
      // <a><b/></a> has depth 1.
      bool empty = j < text.size() && j > lt + 1 && text[j - 1] == '/';
      if (!empty && ++depth > shape.depth) {
        shape.depth = depth;
        if (shape.depth > limits.depth) return shape;
      }
      // For a tag that never closes, j is the text's size, so i passes the end and the loop stops.
      i = j + 1;
    }
  }
  return shape;
}

}  // namespace xml
