// The process groups of children started for the program's own work (a converter, say): they
// must not outlive it. A run that ends by a termination signal ends them first.
#pragma once

#include <sys/types.h>

namespace platform {

// Records a child's process group; at most a few dozen are kept, more are not recorded. A
// group recorded once the program has begun to end is ended at once.
void registerLiveChild(pid_t group);
void unregisterLiveChild(pid_t group);

// Sends SIGTERM to every recorded group, waits `graceMs`, then sends SIGKILL to them; from
// then on the program counts as ending. Takes no lock, so it may run while another thread is
// anywhere.
void endLiveChildren(int graceMs);

}  // namespace platform
