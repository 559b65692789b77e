#include "kjblend/RowBands.h"

#include "platform/processors.h"
#include "vigra_ext/remap/StripeRunner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kjblend {
namespace {

std::atomic<int> g_threads{0};

// Below this much work per band (about a microsecond per 1000) a thread costs more than it saves.
constexpr std::size_t kMinBandWork = 1 << 17;

thread_local BandThreadsScope::Pool* t_pool = nullptr;

}  // namespace

// Workers wait for a job; a job's bands are taken in turn by the workers and the caller.
class BandThreadsScope::Pool {
 public:
  explicit Pool(int workers) {
    for (int i = 0; i < workers; ++i) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (...) {
        break;  // fewer threads: the caller does more of the bands
      }
    }
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void run(int bands, const std::function<void(int)>& band) {
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(bands));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &band;
      errors_ = &errors;
      bands_ = bands;
      next_ = 0;
      done_ = 0;
      ++generation_;
    }
    wake_.notify_all();
    takeBands();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      finished_.wait(lock, [&] { return done_ == bands_; });
      job_ = nullptr;
    }
    for (const std::exception_ptr& e : errors)
      if (e) std::rethrow_exception(e);
  }

 private:
  void work() {
    unsigned long seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || (job_ && generation_ != seen); });
        if (stop_) return;
        seen = generation_;
      }
      takeBands();
    }
  }

  void takeBands() {
    for (;;) {
      int i;
      const std::function<void(int)>* job;
      std::vector<std::exception_ptr>* errors;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!job_ || next_ >= bands_) return;
        i = next_++;
        job = job_;
        errors = errors_;
      }
      try {
        (*job)(i);
      } catch (...) {
        (*errors)[static_cast<std::size_t>(i)] = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (++done_ == bands_) finished_.notify_all();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  const std::function<void(int)>* job_ = nullptr;
  std::vector<std::exception_ptr>* errors_ = nullptr;
  int bands_ = 0, next_ = 0, done_ = 0;
  unsigned long generation_ = 0;
  bool stop_ = false;
};

BandThreadsScope::BandThreadsScope() : outer_(t_pool) {
  const int threads = blendThreadCount();
  if (threads > 1) pool_ = std::make_unique<Pool>(threads - 1);
  t_pool = pool_.get();
}

BandThreadsScope::~BandThreadsScope() { t_pool = outer_; }

int blendThreadCount() {
  const int set = g_threads.load(std::memory_order_relaxed);
  if (set > 0) return set;
  return platform::processorCount();
}

void setBlendThreadCount(int count) { g_threads.store(std::max(0, count), std::memory_order_relaxed); }

void forRowBands(int rows, std::size_t rowWork, const std::function<void(int, int, int)>& run) {
  if (rows <= 0) return;
  const std::size_t work = std::size_t(rows) * std::max<std::size_t>(rowWork, 1);
  const int byWork = static_cast<int>(std::min<std::size_t>(work / kMinBandWork + 1, 1 << 20));
  const int bands = std::min({blendThreadCount(), rows, byWork});
  if (bands <= 1) {
    run(0, 0, rows);
    return;
  }
  const auto band = [&](int i) {
    const vigra_ext::StripeRows r = vigra_ext::stripeRows(rows, bands, i);
    run(i, r.begin, r.end);
  };
  if (t_pool) t_pool->run(bands, band);
  else vigra_ext::runStripes(bands, band);
}

}  // namespace kjblend
