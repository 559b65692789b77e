// SIGINT, SIGTERM and SIGHUP cancel the run instead of killing it: the job stops at its next
// report, the run's private folder goes, and the program ends with the cancelled status. A
// second signal, or a job that does not stop in time, ends the process at once, after the
// folder is removed; an output file is only ever replaced whole, so none is left half-written.
#pragma once

namespace cancel_signals {

// Call first in main, before any thread starts: the signals are blocked in every thread and
// taken by one watcher thread.
void Install(int exitStatus, int graceSeconds);

// The signal that asked for the cancel, 0 while none came.
int Received();

}  // namespace cancel_signals
