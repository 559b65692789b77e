// velmora-stitch: a panorama from a script, by the jobs the window runs.
#include "cli/CancelSignals.h"
#include "cli/ExitStatus.h"
#include "cli/StitchOptions.h"
#include "cli/StitchReport.h"
#include "cli/StitchRun.h"
#include "platform/run_temp_dir.h"
#include "shell/FileIdentity.h"
#include "shell/FileNameText.h"
#include "shell/RunCleanup.h"
#include "zeriv_utils/diagnostics.h"

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <csignal>
#include <exception>
#include <fstream>
#include <iostream>

namespace {

constexpr int kCancelGraceSeconds = 20;

constexpr const char* kVersionText =
    "velmora-stitch " VELMORA_VERSION "\n"
    "Copyright (c) 2026 The Velmora developers\n"
    "License: MIT (see the LICENSE file of the sources, or share/doc/velmora/LICENSE).\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// A text the user asked for on standard output; a full disk or a closed pipe there is an
// output that cannot be written, not a success.
int Print(const char* text) {
  std::cout << text << std::flush;
  if (std::cout) return exit_status::kMade;
  std::cerr << "velmora-stitch: error: standard output cannot be written\n";
  return exit_status::kBadInput;
}

int Run(int argc, char** argv) {
  StitchOptions options;
  try {
    options = ParseStitchOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::cerr << "velmora-stitch: error: " << e.what() << "\nTry 'velmora-stitch --help'.\n";
    return exit_status::kBadInput;
  }
  if (options.help) return Print(StitchUsageText().c_str());
  if (options.version) return Print(kVersionText);

  wxInitializer toolkit;
  if (!toolkit.IsOk()) {
    std::cerr << "velmora-stitch: error: the toolkit could not be initialised\n";
    return exit_status::kFailed;
  }
  wxInitAllImageHandlers();
  // No window shows a failed check; the run reports its own errors.
  wxSetAssertHandler(nullptr);
  std::ofstream quiet;
  // The engine's remap draws its own progress on standard output, which is the report's
  // with "--report -".
  std::streambuf* const standardOutput = std::cout.rdbuf();
  if (options.verbose) std::cout.rdbuf(std::cerr.rdbuf());
  if (!options.verbose) {
    std::cout.setstate(std::ios::badbit);
    wxLog::EnableLogging(false);
    zeriv_utils::setDiagnosticStream(&quiet);
    zeriv_utils::setToolkitLogSink([](zeriv_utils::LogLevel, const std::string&) {});
  }
  SweepDeadRunFolders();

  StitchReport report;
  int status = exit_status::kFailed;
  try {
    status = RunStitch(options, std::cerr, report);
  } catch (const std::bad_alloc&) {
    report.exitStatus = status = exit_status::kFailed;
    report.message = "the stitch ran out of memory";
    std::cerr << "velmora-stitch: error: " << report.message << "\n";
  } catch (const std::exception& e) {
    report.exitStatus = status = exit_status::kFailed;
    report.message = std::string("the stitch stopped: ") + e.what();
    std::cerr << "velmora-stitch: error: " << report.message << "\n";
  }
  // A signal once the panorama and the tour are in place cancels nothing.
  if (cancel_signals::Received() != 0 && status != exit_status::kMade) {
    report.exitStatus = status = exit_status::kFailed;
    report.message = "the stitch was cancelled";
  }
  if (!options.reportFile.empty() && !report.checkedApart &&
      (!MayHoldReport(options.reportFile) || SameFile(options.reportFile, options.output))) {
    // Refused before the report's file was checked apart from the photos: what is there may
    // be one of them.
    std::cerr << "velmora-stitch: notice: no report written: " << options.reportFile
              << " may be a photo or the panorama\n";
  } else if (!options.reportFile.empty()) {
    try {
      WriteStitchReport(report, options.reportFile);
    } catch (const std::exception& e) {
      std::cerr << "velmora-stitch: error: " << e.what() << "\n";
      if (status == exit_status::kMade) status = exit_status::kFailed;
    }
  }
  zeriv_utils::setDiagnosticStream(nullptr);
  std::cout.rdbuf(standardOutput);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader of a pipe output that goes away is a write error, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  UseByteExactFileNames();
  cancel_signals::Install(exit_status::kFailed, kCancelGraceSeconds);
  const int status = Run(argc, argv);
  platform::removeRunTempDir();
  return status;
}
