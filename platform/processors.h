// Number of processors this process may run on.
#pragma once

namespace platform {

// The CPUs in this process's affinity mask (the machine's count when that cannot be read); at least 1.
int processorCount();

}  // namespace platform
