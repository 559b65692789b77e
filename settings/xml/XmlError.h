// The error of the XML layer: a file that does not parse, a required element, text or attribute
// that is missing, or a value that does not convert. The message names what was expected where.
#pragma once

#include <stdexcept>
#include <string>

namespace xml {

class XmlError : public std::runtime_error {
 public:
  explicit XmlError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace xml
