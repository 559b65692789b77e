// The plain XML form of a stitch-parameter set: "Root" with "GlobalInfo" and one "POSITION"
// per image. Numbers are written and read in the C locale.
#pragma once

#include <filesystem>
#include <string>

#include "zeriv_utils/StitchParam.h"

// The plain document's text (ASCII only).
std::string StitchParamToXml(const StitchParam& param);

// Writes the plain document to the path, replacing the file; false when it cannot be written.
bool WriteStitchParam(const StitchParam& param, const std::filesystem::path& path);

// With fromText the source is the document's text, otherwise the path of a plain file. Appends
// the positions to param and sets its global values; false (param unchanged) when the source
// does not parse or lacks an element, a text or a number, has no "POSITION", or holds a value
// outside its meaningful range (NormaliseStitchParam; angles come back normalised). The reason
// goes to *reason when given. Never throws.
bool ReadStitchParam(StitchParam& param, const std::string& source, bool fromText,
                     std::string* reason = nullptr);
