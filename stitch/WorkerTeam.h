// A few helper threads that work beside one owning thread on loops the owner hands out, and
// sleep in between. Busy neighbours on the machine cost the loops no more than their share:
// nobody spins for long, and a helper that has not woken by the time the work is done is
// not waited for.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerTeam {
 public:
  // threads counts the owner; at least 1 (no helpers). Where the system starts fewer, the
  // team has fewer (size() tells).
  explicit WorkerTeam(int threads);
  ~WorkerTeam();
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  int size() const { return static_cast<int>(helpers_.size()) + 1; }

  // Runs task on the owner and on up to members - 1 helpers at once (all of them when
  // members is 0), and returns when every one that started it is done. The first exception
  // a task throws is rethrown here. Call from the owning thread only, never from a task.
  void run(const std::function<void()>& task, int members = 0);

  // body(lo, hi) for the chunks [lo, hi) of [begin, end), each once, in any order.
  void forChunks(int begin, int end, int chunk, const std::function<void(int, int)>& body,
                 int members = 0);

 private:
  void helperLoop(int helper);

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::atomic<unsigned> generation_{0};
  const std::function<void()>* task_ = nullptr;
  int seats_ = 0;   // helpers that may still join the current task
  int inside_ = 0;  // helpers running it now
  bool stop_ = false;
  std::exception_ptr error_;
};

// Hands out the chunks of a range to whoever asks, each once.
class ChunkCounter {
 public:
  ChunkCounter(int begin, int end, int chunk) : next_(begin), end_(end), chunk_(chunk) {}
  bool next(int& lo, int& hi) {
    lo = next_.fetch_add(chunk_, std::memory_order_relaxed);
    if (lo >= end_) return false;
    hi = lo + chunk_ < end_ ? lo + chunk_ : end_;
    return true;
  }

 private:
  std::atomic<int> next_;
  const int end_, chunk_;
};
