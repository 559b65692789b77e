// Which texts a panorama script can carry verbatim: a string value has no escapes, so a
// double quote or a line break inside it would end the token or start a new script line.
#pragma once

#include <string>

namespace ZerivBase {

inline bool isScriptSafeText(const std::string& text) {
  return text.find_first_of("\"\r\n") == std::string::npos;
}

// The text with CR and LF escaped, so that a message quoting it stays one line.
inline std::string escapedForMessage(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

}  // namespace ZerivBase
