#include "kjblend/RowBands.h"

#include "platform/processors.h"
#include "vigra_ext/remap/StripeRunner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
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

// Workers wait for jobs; a job's bands are taken in turn by the workers and its caller, the
// oldest job's first. Each caller waits only for its own job, whose bands it takes itself when
// the workers are busy with others, so a job never waits for another.
class BandThreadsScope::Pool {
 public:
  explicit Pool(int workers) {
    for (int i = 0; i < workers; ++i) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (...) {
        break;  // fewer threads: the callers do more of the bands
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
    Job job{&band, bands, 0, 0, std::vector<std::exception_ptr>(static_cast<std::size_t>(bands))};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(&job);
    }
    wake_.notify_all();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (job.next < job.bands) runBand(job, next(job), lock);
      finished_.wait(lock, [&] { return job.done == job.bands; });
    }
    for (const std::exception_ptr& e : job.errors)
      if (e) std::rethrow_exception(e);
  }

 private:
  struct Job {
    const std::function<void(int)>* band;
    int bands, next, done;
    std::vector<std::exception_ptr> errors;
  };

  void work() {
    t_pool = this;  // a band that splits its rows again shares the workers too
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
      if (stop_) return;
      Job& job = *jobs_.front();
      runBand(job, next(job), lock);
    }
  }

  // The job's next band; a job leaves the queue with its last band taken (called locked).
  int next(Job& job) {
    const int i = job.next++;
    if (job.next == job.bands) jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    return i;
  }

  // Runs band i unlocked. Once the job's last band is done its caller may return, and the job
  // is not touched again.
  void runBand(Job& job, int i, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    try {
      (*job.band)(i);
    } catch (...) {
      job.errors[static_cast<std::size_t>(i)] = std::current_exception();
    }
    lock.lock();
    if (++job.done == job.bands) finished_.notify_all();
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<Job*> jobs_;  // jobs with bands still to take, oldest first
  bool stop_ = false;
};

BandThreadsScope::BandThreadsScope() : outer_(t_pool) {
  const int threads = blendThreadCount();
  if (threads > 1) pool_ = std::make_unique<Pool>(threads - 1);
  t_pool = pool_.get();
}

BandThreadsScope::~BandThreadsScope() { t_pool = outer_; }

BandThreadsScope::Pool* BandThreadsScope::current() { return t_pool; }

BandThreadsScope::Shared::Shared(Pool* pool) : outer_(t_pool) { t_pool = pool; }

BandThreadsScope::Shared::~Shared() { t_pool = outer_; }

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
