#include "app/ImportPanoTask.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "photos/ReducedPicture.h"
#include "platform/free_heap.h"
#include "shell/ProgressThrdExt.h"
#include "shell/events/qvCommonEvent.h"

namespace {
constexpr int kViewerWidth = 8192;
constexpr int kVerticalStripWidth = 1536;  // one face across
}  // namespace

int ImportedPanoWidth(int fullWidth, int fullHeight) {
  return std::min(fullWidth, fullWidth >= fullHeight ? kViewerWidth : kVerticalStripWidth);
}

std::atomic<int> ImportPanoTask::s_delayMsPerPercent{0};

ImportPanoTask::ImportPanoTask(const wxString& path, ProgressThrdExt* progress)
    : m_path(path.Clone()), m_progress(progress) {}

void ImportPanoTask::Run() {
  auto* result = new ImportedPano;
  result->path = m_path;
  int reported = -1;
  // The dialog's Cancel refuses further percentages: that stops the read.
  const RowsLanded landed = [this, &reported](const wxImage& picture, int rows) {
    const int percent = picture.GetHeight() > 0 ? 99 * rows / picture.GetHeight() : 0;
    if (percent == reported || !m_progress) return true;
    reported = percent;
    if (const int delay = s_delayMsPerPercent.load()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return m_progress->SetProgress(percent);
  };
  wxImage picture = ReadReducedRows(m_path, ImportedPanoWidth, landed, &result->why, &result->fullSize);
  if (picture.IsOk()) KeepPanoShape(picture, result->fullSize.x, result->fullSize.y);
  result->picture = picture;
  picture = wxImage();
  // The decoder's buffers are freed by now; the session keeps only the picture shown.
  platform::releaseFreeHeap();
  qvCommonEvent event(qvEVENT_PANO_IMPORTED, -1);
  event.SetPayload(result);
  if (wxEvtHandler* sink = m_progress ? m_progress->GetSink() : nullptr)
    wxQueueEvent(sink, event.Clone());
  else
    delete result;
}
