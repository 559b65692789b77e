// The key material of the stitch-parameter files. Every saved set ever written uses this value,
// so it cannot change; it is built into the program and therefore protects nothing: the cipher
// only keeps the files from being edited by accident.
#pragma once

#include <string>

inline const char* DefaultStitchParamKeyMaterial() { return "kzw_rbn4.2"; }

// The material as the cipher takes it: left-justified in 24 characters, padded with blanks.
std::string FormatStitchParamKey(const std::string& material);
