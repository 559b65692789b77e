// The fatal-signal side of the crash report. A handler of a fatal signal may only make
// async-signal-safe calls: it writes a plain report (signal, thread, back trace, the end of the
// log) into the private data folder and the process ends. Nothing is shown or sent there; the
// next start offers the report (CrashReport.h).
#pragma once

#include <filesystem>

// Everything the handler needs is prepared here, since it may not allocate: the folder for the
// reports (made with mode 0700), the log whose end goes into a report, the back-trace code.
// Then a handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT is put in front of the one
// installed before (the toolkit's, which calls the application's OnFatalException).
void InstallCrashHandler(const std::filesystem::path& folder, const std::filesystem::path& log);

// Writes the report of the signal being handled, once per process (later calls do nothing):
// "crash-<seconds>-<pid>.txt" in the folder, renamed into place when whole. Signal-safe;
// sig 0 when the handler did not see the signal.
void WriteCrashReport(int sig = 0);

// The file name prefix and suffix of the reports the handler writes.
constexpr const char* kCrashReportPrefix = "crash-";
constexpr const char* kCrashReportSuffix = ".txt";
