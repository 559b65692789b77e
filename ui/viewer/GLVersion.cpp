/*
 * Searches the leading digits and dots of a version string, at most 31 characters, for old version
 * numbers.
 */
#include "ui/viewer/GLVersion.h"

#include <cctype>

bool IsGLVersionBelow12(const std::string& version) {
  std::string lead;
  for (char c : version) {
    if (lead.size() >= 31 || !(std::isdigit(static_cast<unsigned char>(c)) || c == '.')) break;
    lead += c;
  }
  const auto has = [&lead](const char* s) { return lead.find(s) != std::string::npos; };
  // The exclusions matter for "2.1.0", which also contains "1.0".
  if ((!has("1.0") && !has("1.1")) || has("2.1") || has("3.1") || has("4.1")) return false;
  return true;
}
