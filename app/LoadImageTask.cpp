#include "app/LoadImageTask.h"

#include <chrono>
#include <thread>

#include "photos/OriginalImage.h"
#include "shell/ProgressThrdExt.h"
#include "shell/events/qvCommonEvent.h"

std::atomic<int> LoadImageTask::s_delayMs{0};

LoadImageTask::LoadImageTask(double step, bool endFlag, const wxString& path, int eventCode,
                             ProgressThrdExt* progress)
    : m_step(step), m_endFlag(endFlag), m_path(path.Clone()), m_eventCode(eventCode),
      m_progress(progress) {}

void LoadImageTask::Run() {
  wxEvtHandler* sink = m_progress ? m_progress->GetSink() : nullptr;
  if (m_path.empty()) {
    qvCommonEvent done(m_eventCode, -1);
    done.SetValue(m_endFlag ? 1 : 0);
    if (sink) wxQueueEvent(sink, done.Clone());
    return;
  }
  if (const int delay = s_delayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  auto* image = new OriginalImage();
  image->setFileName(m_path);
  // A file that does not decode is not an image of the project: the frame gets only its path.
  const bool loaded = image->loadFromFile() && image->getWidth() > 0 && image->getHeight() > 0;
  // A refused file is listed with the reason, which names it.
  const wxString listed = loaded || image->loadFailure().empty() ? m_path.Clone() : wxString::FromUTF8(image->loadFailure());
  if (!loaded) {
    delete image;
    image = nullptr;
  }
  if (m_progress && !m_progress->m_bCancel) {
    m_progress->SetProgress(m_progress->m_dAccumulated + m_step);
    m_progress->m_dAccumulated += m_step;
  }
  qvCommonEvent event(m_eventCode, -1);
  event.SetPayload(image);
  event.SetString(listed);
  if (sink)
    wxQueueEvent(sink, event.Clone());
  else
    delete image;
}
