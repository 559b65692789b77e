// Numbers in the XML files, always in the C locale whatever the process locale is.
#pragma once

#include <string>

namespace xml {

// The whole text (blanks around it allowed) as a decimal integer; XmlError otherwise.
int ParseInt(const std::string& text, const std::string& what);
// The whole text as a decimal or scientific number; XmlError otherwise.
double ParseDouble(const std::string& text, const std::string& what);
// The leading numeric prefix of the text, 0 when there is none (never fails).
double ParseDoublePrefix(const std::string& text);

// printf-style "%g" and "%f" in the C locale.
std::string FormatG(double value);
std::string FormatF(double value);

}  // namespace xml
