#include "shell/RunCleanup.h"

#include <cstdlib>
#include <filesystem>

#include "shell/AppPaths.h"
#include "platform/orderly_exit.h"
#include "platform/run_temp_dir.h"

int SweepDeadRunFolders() {
  // Runs make their folder in the data folder's temp/ (the program) or in $TMPDIR (tools).
  int removed = platform::sweepDeadRunTempDirs(AppPaths::DataDir() / "temp");
  const char* tmp = std::getenv("TMPDIR");
  removed += platform::sweepDeadRunTempDirs(tmp && *tmp ? tmp : "/tmp");
  return removed;
}

int StartRunCleanup() {
  platform::installOrderlyExit();
  return SweepDeadRunFolders();
}
