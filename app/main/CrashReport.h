// Builds one crash report for the given context, shows it for approval on the GUI thread and
// sends it; on any other thread it is only saved in the data folder and its path logged.
#pragma once

#include <wx/debugrpt.h>

void generateCrashReport(wxDebugReport::Context ctx);
