// Counts the job threads that still run, so that the GUI thread starts one job at a time and
// frees a job's objects only once its thread is gone.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include <wx/thread.h>

class RunningJobs {
 public:
  // Held by a running thread; its end takes the thread out of the count.
  class Token {
   public:
    Token() = default;
    explicit Token(std::shared_ptr<std::atomic<int>> count) : m_count(std::move(count)) {
      if (m_count) ++*m_count;
    }
    Token(Token&& other) noexcept : m_count(std::move(other.m_count)) {}
    Token& operator=(Token&&) = delete;
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() {
      if (m_count) --*m_count;
    }

   private:
    std::shared_ptr<std::atomic<int>> m_count;
  };

  Token Enter() { return Token(m_count); }
  bool Any() const { return m_count->load() > 0; }
  int Count() const { return m_count->load(); }

 private:
  std::shared_ptr<std::atomic<int>> m_count = std::make_shared<std::atomic<int>>(0);
};

// A detached thread that leaves the count only as its object is deleted, after its last use of
// the objects it was given; keepAlive holds whatever it reads (a picture) until then. The token
// is a base listed first, so it goes after the thread's own destructor.
template <class Thread>
class TrackedThread final : private RunningJobs::Token, public Thread {
 public:
  template <class... Args>
  TrackedThread(RunningJobs::Token token, std::shared_ptr<const void> keepAlive, Args&&... args)
      : RunningJobs::Token(std::move(token)),
        Thread(std::forward<Args>(args)...),
        m_keepAlive(std::move(keepAlive)) {}

 private:
  std::shared_ptr<const void> m_keepAlive;
};

// Creates and runs a tracked detached thread; false (the thread deleted, nothing counted) when
// the system refuses the thread.
template <class Thread, class... Args>
bool RunTrackedThread(RunningJobs& jobs, std::shared_ptr<const void> keepAlive, Args&&... args) {
  auto* thread = new TrackedThread<Thread>(jobs.Enter(), std::move(keepAlive),
                                           std::forward<Args>(args)...);
  if (thread->Create() != wxTHREAD_NO_ERROR || thread->Run() != wxTHREAD_NO_ERROR) {
    delete thread;
    return false;
  }
  return true;
}
