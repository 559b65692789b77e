// Splits the rows of one filter step over threads. Each row is computed the same way whichever
// band it falls in, so the result does not depend on the thread count.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace kjblend {

// Threads a blend may use: the count set last, or the processor count when none (0) is set.
int blendThreadCount();
void setBlendThreadCount(int count);

// Worker threads kept for the steps of one blend, so that each step does not start its own.
// While a scope lives, forRowBands on the thread that made it runs its bands on them.
class BandThreadsScope {
 public:
  BandThreadsScope();
  ~BandThreadsScope();
  BandThreadsScope(const BandThreadsScope&) = delete;
  BandThreadsScope& operator=(const BandThreadsScope&) = delete;

  class Pool;

 private:
  std::unique_ptr<Pool> pool_;
  Pool* outer_;
};

// Calls run(band, begin, end) for consecutive row bands covering [0, rows), on up to
// blendThreadCount() threads; small jobs (rows x rowWork below a threshold) run on the calling
// thread. band is below blendThreadCount(). The first exception of a band is rethrown.
void forRowBands(int rows, std::size_t rowWork, const std::function<void(int band, int begin, int end)>& run);

}  // namespace kjblend
