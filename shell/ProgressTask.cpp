/*
 * Queues a heap copy of the event, because wxQueueEvent takes ownership and delivers it later.
 */
#include "shell/ProgressTask.h"

#include <cmath>

#include <wx/event.h>

#include "shell/events/qvCommonEvent.h"

void ProgressTask::Run() {
  if (!m_pSink) return;
  int code = std::fabs(m_dPercent - 100.0) < 0.01 ? qvEVENT_PROGRESS_OVER : qvEVENT_PROGRESS;
  qvCommonEvent event(code);
  event.SetRealValue(m_dPercent);
  wxQueueEvent(m_pSink, event.Clone());
}
