/*
 * Shares a task between the owning thread and sleeping helpers. run publishes the task under the
 * mutex and raises generation_, which is what helpers watch; each one that finds a free seat runs
 * the task beside the owner. The owner then closes the seats and waits only for helpers already
 * inside. forChunks builds on this by giving all of them one shared chunk counter.
 */
#include "stitch/WorkerTeam.h"

#include <chrono>
#include <system_error>

namespace {

// Back-to-back loops follow each other within microseconds: a helper looks for the next one
// this long before it sleeps.
constexpr auto kSpin = std::chrono::microseconds(50);

}  // namespace

WorkerTeam::WorkerTeam(int threads) {
  // Starts at 1 because the owner is a member: 4 threads means 3 helpers.
  for (int i = 1; i < threads; ++i) {
    try {
      helpers_.emplace_back([this, i] { helperLoop(i); });
    } catch (const std::system_error&) {
      break;  // no room for another thread's stack: fewer helpers, the owner does the rest
    }
  }
}

WorkerTeam::~WorkerTeam() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    // Helpers wait for a new generation, not for stop_, so without this step they would sleep on
    // and join would hang.
    generation_.fetch_add(1, std::memory_order_release);
  }
  wake_.notify_all();
  for (auto& t : helpers_) t.join();
}

void WorkerTeam::helperLoop(int) {
  unsigned seen = 0;
  for (;;) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    while (generation_.load(std::memory_order_acquire) == seen &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return generation_.load(std::memory_order_relaxed) != seen; });
    seen = generation_.load(std::memory_order_relaxed);
    if (stop_) return;
    // A helper that wakes late, or after the seats are taken, goes back to waiting; seen is
    // already up to date, so it does not loop on this generation.
    if (seats_ == 0 || !task_) continue;
    --seats_;
    ++inside_;
    // Copied under the lock, since the owner clears task_ while helpers are still running.
    const std::function<void()>* task = task_;
    lock.unlock();
    std::exception_ptr error;
    try {
      (*task)();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !error_) error_ = error;
    if (--inside_ == 0) done_.notify_all();
  }
}

void WorkerTeam::run(const std::function<void()>& task, int members) {
  const int helpers = static_cast<int>(helpers_.size());
  // With 7 helpers, members 0 or 9 gives 7 seats, 3 gives 2, and 1 gives none, so the owner works
  // alone.
  const int seats = members <= 0 || members - 1 > helpers ? helpers : members - 1;
  if (seats > 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      task_ = &task;
      seats_ = seats;
      error_ = nullptr;
      generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
  }
  std::exception_ptr error;
  try {
    task();
  } catch (...) {
    // Held back until the helpers are out, because they still use the task, which may live in the
    // caller's frame.
    error = std::current_exception();
  }
  if (seats > 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Helpers not yet started stay out; those inside finish what they took.
    seats_ = 0;
    task_ = nullptr;
    done_.wait(lock, [&] { return inside_ == 0; });
    if (!error) error = error_;
    error_ = nullptr;
  }
  if (error) std::rethrow_exception(error);
}

void WorkerTeam::forChunks(int begin, int end, int chunk, const std::function<void(int, int)>& body,
                           int members) {
  if (begin >= end) return;
  // A chunk of 0 would never move the counter on, hence the minimum of 1. The range 0 to 10 in
  // chunks of 4 gives [0, 4), [4, 8) and [8, 10).
  ChunkCounter chunks(begin, end, chunk < 1 ? 1 : chunk);
  run(
      [&] {
        int lo, hi;
        while (chunks.next(lo, hi)) body(lo, hi);
      },
      members);
}
