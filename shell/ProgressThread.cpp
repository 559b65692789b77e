#include "shell/ProgressThread.h"

void ProgressThread::Cancel() {
  std::lock_guard<std::mutex> lock(m_holdLock);
  m_bCancel = true;
  m_released.notify_all();
}

void ProgressThread::Hold() {
  std::lock_guard<std::mutex> lock(m_holdLock);
  m_held = true;
}

void ProgressThread::Release() {
  std::lock_guard<std::mutex> lock(m_holdLock);
  m_held = false;
  m_released.notify_all();
}

bool ProgressThread::Update(int percent, int detail) {
  (void)detail;
  {
    std::unique_lock<std::mutex> lock(m_holdLock);
    m_released.wait(lock, [this] { return !m_held || m_bCancel.load(); });
  }
  if (m_bCancel) return false;
  if (m_pWorker && !m_pWorker->SetProgress(static_cast<double>(percent))) {
    // A later Resume of the worker belongs to another run, not to this one.
    m_bCancel = true;
    return false;
  }
  return true;
}
