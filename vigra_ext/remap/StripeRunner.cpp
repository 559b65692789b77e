/*
 * Splits one job over several threads by stripe number and waits for them all, keeping failures
 * aside until no thread can still be using the caller's data.
 */
#include "vigra_ext/remap/StripeRunner.h"

#include <exception>
#include <thread>
#include <vector>

namespace vigra_ext {

void runStripes(int stripes, const std::function<void(int stripe)>& run) {
  if (stripes <= 1) {
    run(0);
    return;
  }
  // One slot per stripe, sized before the first thread starts, so each stripe writes its own slot
  // without a lock.
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(stripes));
  auto guarded = [&run, &errors](int i) {
    try {
      run(i);
    } catch (...) {
      errors[static_cast<std::size_t>(i)] = std::current_exception();
    }
  };

  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(stripes - 1));
  for (int i = 0; i + 1 < stripes; ++i) {
    try {
      workers.emplace_back(guarded, i);
    } catch (...) {
      // No thread to be had: the stripe still has to be done.
      guarded(i);
    }
  }
  guarded(stripes - 1);
  for (std::thread& t : workers) t.join();

  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace vigra_ext
