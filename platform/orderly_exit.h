// Orderly ending on SIGTERM, SIGINT and SIGHUP: a run that is killed removes its private
// folder (raw copies of every photo) before the process ends, instead of leaving it behind.
#pragma once

namespace platform {

// Installs the handlers (once; later calls do nothing). On one of the signals a watcher
// thread ends the live children (live_children.h) and removes the run's private folder, then the process ends by that same signal, so
// that its parent sees the usual status. Call it early, before other threads start.
void installOrderlyExit();

// From now on SIGINT ends the process with this exit status (after the clean-up) instead of
// by the signal; -1 goes back to ending by the signal. Installs the handlers if needed.
void setInterruptExitStatus(int status);

}  // namespace platform
