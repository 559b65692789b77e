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
  auto reportedAt = std::chrono::steady_clock::now();
  // The dialog's Cancel refuses further percentages: that stops the read. The dialog learns of
  // its Cancel only as it is told one, so a percentage that stalls is told again.
  const auto report = [this, &reported, &reportedAt](int percent) {
    if (!m_progress) return true;
    const auto now = std::chrono::steady_clock::now();
    if (percent == reported && now - reportedAt < std::chrono::milliseconds(100)) return true;
    reported = percent;
    reportedAt = now;
    if (const int delay = s_delayMsPerPercent.load()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return m_progress->SetProgress(percent);
  };
  // A file whose scans are all read before its first row (a progressive JPEG) spends most of
  // its read there: the rows after them are a cheaper pass over what is decoded.
  constexpr int kScansShare = 90;
  bool scanned = false;
  // Told at each of the scans' steps, far more often than the percentage moves: Cancel is
  // asked every time.
  const ScansRead scans = [&](double done) {
    scanned = true;
    return report(static_cast<int>(kScansShare * done)) && (!m_progress || m_progress->MayGoOn());
  };
  const RowsLanded landed = [&](const wxImage& picture, int rows) {
    const int start = scanned ? kScansShare : 0;
    return report(picture.GetHeight() > 0 ? start + (99 - start) * rows / picture.GetHeight() : start);
  };
  wxImage picture = ReadReducedRows(m_path, ImportedPanoWidth, landed, &result->why, &result->fullSize, scans);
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
