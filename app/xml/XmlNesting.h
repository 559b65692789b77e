// How deeply the elements of an XML text nest, found without parsing it: TinyXML parses
// recursively, so a document nested thousands deep would overflow the stack.
#pragma once

#include <cstddef>
#include <string_view>

namespace xml {

// The deepest nesting of elements, counted up to limit + 1 (the scan stops there).
std::size_t ElementNestingDepth(std::string_view text, std::size_t limit);

}  // namespace xml
