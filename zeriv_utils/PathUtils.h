// Path helpers on 8-bit strings that accept both "/" and "\" as separators, so names written
// on another system split the same way. Header-only: the stitchers use them without the
// application library.
#pragma once

#include <string>

namespace ZerivBase {

namespace detail {
// Position of the last "." when it belongs to the file name, else npos.
inline std::string::size_type extensionDot(const std::string& path) {
  const std::string::size_type dot = path.rfind('.');
  if (dot == std::string::npos) return dot;
  const std::string::size_type sep = path.find_last_of("/\\");
  if (sep != std::string::npos && sep > dot) return std::string::npos;
  return dot;
}
}  // namespace detail

// The text after the last ".", or empty when there is none in the file name.
inline std::string getPathExtension(const std::string& path) {
  const std::string::size_type dot = detail::extensionDot(path);
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// The text before the last ".", or the whole path when there is none in the file name.
inline std::string stripPathExtension(const std::string& path) {
  const std::string::size_type dot = detail::extensionDot(path);
  return dot == std::string::npos ? path : path.substr(0, dot);
}

// The text after the last separator of either kind, or the whole path.
inline std::string getPathFileName(const std::string& path) {
  const std::string::size_type sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

}  // namespace ZerivBase
