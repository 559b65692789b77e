// One panorama from the command line: the input checked before any work, the photos loaded
// and their lens decided as the window does, then the preview job and the save job that the
// window's Create Panorama and Save Panoramic Image run, and the cube or tour after them.
#pragma once

#include "cli/StitchOptions.h"
#include "cli/StitchReport.h"

#include <ostream>

// The exit status (see ExitStatus.h); the report tells what happened.
int RunStitch(const StitchOptions& options, std::ostream& err, StitchReport& report);
