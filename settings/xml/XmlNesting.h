// The shape of an XML text, found without parsing it: TinyXML parses recursively, so a document
// nested thousands deep would overflow the stack, and it looks for a duplicate of every
// attribute among those of its element before it, so ten thousands in one tag take minutes.
#pragma once

#include <cstddef>
#include <string_view>

namespace xml {

struct XmlShape {
  std::size_t depth = 0;                 // deepest nesting of elements
  std::size_t attributesPerElement = 0;  // most attributes in one tag
  std::size_t attributes = 0;            // attributes in all tags
};

// The shape of the text; the scan stops as soon as one count passes its limit, so a count past
// its limit is limit + 1 and the others are the counts up to there.
XmlShape MeasureXmlShape(std::string_view text, const XmlShape& limits);

}  // namespace xml
