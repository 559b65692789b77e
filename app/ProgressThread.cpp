/*
 * Passes the percentage to the worker, if any, until cancelled; false means stop.
 */
#include "app/ProgressThread.h"

bool ProgressThread::Update(int percent, int detail) {
  (void)detail;
  if (m_bCancel) return false;
  if (m_pWorker) m_pWorker->SetProgress(static_cast<double>(percent));
  return true;
}
