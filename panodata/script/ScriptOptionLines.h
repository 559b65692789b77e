// The "#zeriv_" option lines that end a panorama script: one table of keys and the output
// options they carry, written and read from the same rows.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "panodata/PanoramaOptions.h"

namespace ZerivBase {

// The 21 option lines, in their fixed order, each ended by a line feed.
void printOptionLines(const PanoramaOptions& options, std::ostream& o);

// Applies one "#zeriv_" line: key word and value word split at white space; a line without a
// value or with a key not in the table changes nothing. "#zeriv_ptoversion" sets the version.
void readOptionLine(const std::string& line, PanoramaOptions& options, int& ptoVersion);

// The free texts among the option values (written verbatim), for the writer's check that they
// can stand on one line.
std::vector<std::string> optionLineTexts(const PanoramaOptions& options);

}  // namespace ZerivBase
