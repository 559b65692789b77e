// velmora-stitch: a panorama from a script, by the jobs the window runs.
#include "cli/CancelSignals.h"
#include "cli/ExitStatus.h"
#include "cli/StitchOptions.h"
#include "cli/StitchReport.h"
#include "cli/StitchRun.h"
#include "platform/run_temp_dir.h"
#include "shell/RunCleanup.h"
#include "zeriv_utils/diagnostics.h"

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <exception>
#include <fstream>
#include <iostream>

namespace {

constexpr int kCancelGraceSeconds = 20;

int Run(int argc, char** argv) {
  StitchOptions options;
  try {
    options = ParseStitchOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::cerr << "velmora-stitch: error: " << e.what() << "\nTry 'velmora-stitch --help'.\n";
    return exit_status::kBadInput;
  }
  if (options.help) {
    std::cout << StitchUsageText();
    return exit_status::kMade;
  }
  if (options.version) {
    std::cout << "velmora-stitch " VELMORA_VERSION "\n";
    return exit_status::kMade;
  }

  wxInitializer toolkit;
  if (!toolkit.IsOk()) {
    std::cerr << "velmora-stitch: error: the toolkit could not be initialised\n";
    return exit_status::kFailed;
  }
  wxInitAllImageHandlers();
  // No window shows a failed check; the run reports its own errors.
  wxSetAssertHandler(nullptr);
  std::ofstream quiet;
  if (!options.verbose) {
    // The engine's remap draws its own progress on standard output.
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
  if (cancel_signals::Received() != 0) {
    report.exitStatus = status = exit_status::kFailed;
    report.message = "the stitch was cancelled";
  }
  if (!options.reportFile.empty()) {
    try {
      WriteStitchReport(report, options.reportFile);
    } catch (const std::exception& e) {
      std::cerr << "velmora-stitch: error: " << e.what() << "\n";
      if (status == exit_status::kMade) status = exit_status::kFailed;
    }
  }
  zeriv_utils::setDiagnosticStream(nullptr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  cancel_signals::Install(exit_status::kFailed, kCancelGraceSeconds);
  const int status = Run(argc, argv);
  platform::removeRunTempDir();
  return status;
}
