// The stitch step that a percentage of a stitch job's bar belongs to, named for the log.
#pragma once

#include "shell/ProgressLog.h"

ProgressStep StitchStepAt(double percent);
