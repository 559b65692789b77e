// The permissions a plain create gives a new file: 0666 less the process's umask. For files
// made with mkstemp (mode 0600) that must end up as an ordinary file would.
#pragma once

#include <sys/types.h>

namespace platform {

// Read without changing the umask: umask() itself would race with other threads creating
// files. 0644 where the system does not say.
mode_t plainCreateMode();

}  // namespace platform
