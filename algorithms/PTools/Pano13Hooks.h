// libpano13 reports through process-wide callbacks (dialogs on other platforms). The engine
// discards its messages; its info callback, which the optimiser asks after each round of its
// objective function, stops a run that has passed its time limit.
#pragma once

#include <chrono>

namespace ZerivBase {
namespace PTools {

// Installs the callbacks once per process; safe to call from any thread, any number of times.
void installPano13Hooks();

// While it lives, an optimiser run stops at the first round after `limit` has passed. Runs are
// serialised (libpano13 has one record), so one limit stands at a time.
class OptimizerTimeLimit {
 public:
  explicit OptimizerTimeLimit(std::chrono::steady_clock::duration limit);
  ~OptimizerTimeLimit();
  OptimizerTimeLimit(const OptimizerTimeLimit&) = delete;
  OptimizerTimeLimit& operator=(const OptimizerTimeLimit&) = delete;

  // True once the callback has stopped the run.
  bool reached() const;
};

}  // namespace PTools
}  // namespace ZerivBase
