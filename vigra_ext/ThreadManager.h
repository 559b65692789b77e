// How many threads one remap may use. The stitch run sets the count to the number of
// processors before it remaps; the remap drivers read it once per call and start their own
// threads (there is no pool). The count is never below 1.
#pragma once

#include <atomic>
#include <vector>

#include "panodata/ProgressDisplayMulti.h"

namespace vigra_ext {

class ThreadManager {
 public:
  virtual ~ThreadManager() = default;

  // The process-wide instance, made on first use with the count 1 and never destroyed.
  static ThreadManager* instance();

  int threadCount() const { return count_.load(std::memory_order_relaxed); }
  // A count below 1 is taken as 1.
  void setThreadCount(int count) { count_.store(count < 1 ? 1 : count, std::memory_order_relaxed); }

 private:
  ThreadManager() = default;
  std::atomic<int> count_{1};
};

// One discarding progress display per worker stripe, so that nothing a worker reports
// reaches the user or another thread. The vector never grows: workers hold element addresses.
std::vector<AppBase::DummyMultiProgressDisplay> createWorkerProgressDisplays(unsigned count);

}  // namespace vigra_ext
