// The progress object of one stitch run: forwards the job's percentages to the frame's
// progress worker. Once the worker refuses a percentage (its dialog was cancelled) or Cancel is
// called, the run stays cancelled: every later Update answers false, so the job stops. While
// the worker is held, the job waits at its next report (a save reports just before it puts its
// file in place).
#pragma once

#include <atomic>

#include "shell/ProgressThrdExt.h"
#include "zeriv_utils/virProgress.h"

class ProgressThread final : public virProgress {
 public:
  explicit ProgressThread(ProgressThrdExt* worker) : m_pWorker(worker) {}
  ~ProgressThread() = default;

  bool Update(int percent, int detail) override;
  bool IsCancelled() override { return m_bCancel; }
  // Callable from any thread.
  void Cancel() { m_bCancel = true; }

 private:
  std::atomic<bool> m_bCancel{false};
  ProgressThrdExt* m_pWorker;
};
