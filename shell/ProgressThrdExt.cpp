#include "shell/ProgressThrdExt.h"

#include <wx/event.h>

#include "shell/ProgressTask.h"
#include "shell/events/qvCommonEvent.h"

ProgressThrdExt::ProgressThrdExt(wxEvtHandler* sink) : m_pSink(sink) {}

ProgressThrdExt::~ProgressThrdExt() { Shutdown(); }

bool ProgressThrdExt::SetProgress(double percent) {
  if (m_bCancel) return false;
  PostTask(new ProgressTask(m_pSink, percent));
  return true;
}

void ProgressThrdExt::Resume() {
  m_dAccumulated = 0.0;
  ThreadBase::Resume();
}

void ProgressThrdExt::Cancel() {
  if (m_pSink) {
    qvCommonEvent event(qvEVENT_PROGRESS_CANCEL);
    wxQueueEvent(m_pSink, event.Clone());
  }
  ThreadBase::Cancel();
}
