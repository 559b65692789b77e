// The progress object of one stitch run: forwards the job's percentages to the frame's
// progress worker. Once the worker refuses a percentage (its dialog was cancelled) or Cancel is
// called, the run stays cancelled: every later Update answers false, so the job stops.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "shell/ProgressThrdExt.h"
#include "zeriv_utils/virProgress.h"

class ProgressThread final : public virProgress {
 public:
  explicit ProgressThread(ProgressThrdExt* worker) : m_pWorker(worker) {}
  ~ProgressThread() = default;

  bool Update(int percent, int detail) override;
  bool IsCancelled() override { return m_bCancel; }
  // Callable from any thread.
  void Cancel();
  // While held, the job waits at its next report (a save before it puts its file in place), so
  // that a question about cancelling it is answered before the job can finish; Release or
  // Cancel lets it go on.
  void Hold();
  void Release();

 private:
  std::atomic<bool> m_bCancel{false};
  bool m_held = false;
  std::mutex m_holdLock;
  std::condition_variable m_released;
  ProgressThrdExt* m_pWorker;
};
