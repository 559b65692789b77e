/*
 * Queues a heap copy of the lens event, which wxQueueEvent then owns.
 */
#include "app/FindLenTypeTask.h"

#include "shell/events/qvCommonEvent.h"

void FindLenTypeTask::Run() {
  if (!m_sink) return;
  qvCommonEvent event(qvEVENT_LENS_TYPE, -1);
  wxQueueEvent(m_sink, event.Clone());
}
