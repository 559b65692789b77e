#include "shell/ProgressThrdExt.h"

#include <wx/event.h>
#include <wx/thread.h>

#include "shell/ProgressTask.h"
#include "shell/events/qvCommonEvent.h"

ProgressThrdExt::ProgressThrdExt(wxEvtHandler* sink) : m_pSink(sink) {}

ProgressThrdExt::~ProgressThrdExt() {
  Release();
  Shutdown();
}

bool ProgressThrdExt::MayGoOn() {
  // The GUI thread asks the question; waiting there would keep it from being answered.
  if (!wxThread::IsMain()) {
    std::unique_lock<std::mutex> lock(m_holdLock);
    m_released.wait(lock, [this] { return !m_held || m_bCancel.load(); });
  }
  return !m_bCancel;
}

bool ProgressThrdExt::SetProgress(double percent) {
  if (!MayGoOn()) return false;
  PostTask(new ProgressTask(m_pSink, percent));
  return true;
}

void ProgressThrdExt::Hold() {
  std::lock_guard<std::mutex> lock(m_holdLock);
  m_held = true;
}

void ProgressThrdExt::Release() {
  std::lock_guard<std::mutex> lock(m_holdLock);
  m_held = false;
  m_released.notify_all();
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
  // A job waiting while held learns of the cancel at once.
  std::lock_guard<std::mutex> lock(m_holdLock);
  m_released.notify_all();
}
