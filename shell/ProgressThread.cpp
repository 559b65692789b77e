#include "shell/ProgressThread.h"

bool ProgressThread::Update(int percent, int detail) {
  (void)detail;
  if (m_bCancel) return false;
  if (m_pWorker && !m_pWorker->SetProgress(static_cast<double>(percent))) {
    // A later Resume of the worker belongs to another run, not to this one.
    m_bCancel = true;
    return false;
  }
  // Cancelled while the worker held it.
  return !m_bCancel;
}
