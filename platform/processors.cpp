/*
 * Prefers the affinity mask, then the online count, then 1, so callers can divide by the result.
 */
#include "platform/processors.h"

#include <sched.h>
#include <unistd.h>

namespace platform {

int processorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace platform
