// The crash reports of earlier runs, offered at start-up: the fatal-signal handler only writes
// a plain report (CrashSignal.h); here, with the program running again, the user sees it in
// the preview and decides. Nothing is kept or sent without the user's yes.
#pragma once

#include <filesystem>
#include <vector>

#include <wx/string.h>

#include "app/MyDebugReport.h"

// The reports the handler left in the folder, oldest first.
std::vector<std::filesystem::path> PendingCrashReports(
    const std::filesystem::path& folder = MyDebugReport::ReportsDir());

// Offers one report: the crash text and "timestamp.my" (the time of the crash) in the preview;
// on the user's yes the archive is kept in the folder and, when an address is set, sent; the
// user is told where it went. The pending file is removed either way. True when the user said
// yes and the report was processed.
bool generateCrashReport(const std::filesystem::path& pending,
                         const wxString& uploadUrl = MyDebugReport::DefaultUploadUrl());

// Every pending report, one after the other.
void OfferPendingCrashReports();
