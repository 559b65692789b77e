/*
 * Pads the key material with trailing blanks to at least 24 characters; longer material passes
 * unchanged.
 */
#include "settings/StitchParamKey.h"

std::string FormatStitchParamKey(const std::string& material) {
  std::string key = material;
  if (key.size() < 24) key.append(24 - key.size(), ' ');
  return key;
}
