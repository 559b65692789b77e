// Splits the rows of one filter step over threads. Each row is computed the same way whichever
// band it falls in, so the result does not depend on the thread count.
#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <memory>

namespace kjblend {

// Threads a blend may use: the count set last, or the processor count when none (0) is set.
int blendThreadCount();
void setBlendThreadCount(int count);

// Worker threads kept for the steps of one blend, so that each step does not start its own
// (a thread started and ended costs every processor a flush of its address cache, which a
// loaded virtual machine makes slow). While a scope lives, forRowBands on the thread that made
// it runs its bands on them, and so do the threads that bandAsync starts from there: the
// workers take the bands of several steps at once, each caller taking its own as well.
class BandThreadsScope {
 public:
  BandThreadsScope();
  ~BandThreadsScope();
  BandThreadsScope(const BandThreadsScope&) = delete;
  BandThreadsScope& operator=(const BandThreadsScope&) = delete;

  class Pool;
  // The workers of this thread's scope (null: none), and a scope that shares another thread's.
  static Pool* current();
  class Shared {
   public:
    explicit Shared(Pool* pool);
    ~Shared();
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

   private:
    Pool* outer_;
  };

 private:
  std::unique_ptr<Pool> pool_;
  Pool* outer_;
};

// std::async on a new thread whose forRowBands use the calling thread's band threads. The
// scope that made them must outlive the call.
template <class F>
auto bandAsync(F f) {
  return std::async(std::launch::async, [f = std::move(f), pool = BandThreadsScope::current()]() mutable {
    BandThreadsScope::Shared shared(pool);
    return f();
  });
}

// Calls run(band, begin, end) for consecutive row bands covering [0, rows), on up to
// blendThreadCount() threads; small jobs (rows x rowWork below a threshold) run on the calling
// thread. band is below blendThreadCount(). The first exception of a band is rethrown.
void forRowBands(int rows, std::size_t rowWork, const std::function<void(int band, int begin, int end)>& run);

}  // namespace kjblend
