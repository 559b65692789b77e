// What the status bar says while a job of the frame runs and once it has ended, and the
// cancelling of that job: the stitch, the save (with its conversion) and the publishing.
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/progdlg.h>

#include "app/CVelmoraFrame.h"
#include "shell/ProgressThrdExt.h"
#include "shell/ProgressThread.h"

namespace {

struct JobTexts {
  const char* cancelling;
  const char* cancelled;
};

JobTexts TextsOf(CVelmoraFrame::JobKind kind) {
  switch (kind) {
    case CVelmoraFrame::JobKind::Stitch:
      return {"Cancelling the stitch...", "The stitch was cancelled."};
    case CVelmoraFrame::JobKind::Save:
      return {"Cancelling the save...", "The save was cancelled."};
    case CVelmoraFrame::JobKind::Publish:
      return {"Cancelling the publishing...", "The publishing was cancelled."};
    case CVelmoraFrame::JobKind::Idle:
      break;
  }
  return {nullptr, nullptr};
}

}  // namespace

void CVelmoraFrame::ShowJobStatus(JobKind kind, const wxString& dialogMessage) {
  // The progress dialog's words without the row of dots that follows them.
  wxString text = dialogMessage;
  text.Trim(true);
  const wxString last = text.AfterLast(' ');
  if (last.length() > 3 && last.find_first_not_of('.') == wxString::npos)
    text = text.BeforeLast(' ');
  text.Trim(true);
  m_jobKind = kind;
  m_jobCancelled = false;
  m_jobStatus = text;
  m_tourFolder.clear();
  SetStatusText(text, 0);
  if (!m_jobWatch.IsRunning()) m_jobWatch.Start(100);
}

void CVelmoraFrame::ShowJobEnded() {
  const JobTexts texts = TextsOf(m_jobKind);
  const wxString shown = GetStatusBar() ? GetStatusBar()->GetStatusText(0) : wxString();
  // A job's own end (a result, or what became of a cancel) has been told already.
  const bool stillRunningText =
      shown == m_jobStatus || (texts.cancelling && shown == _(texts.cancelling));
  if (stillRunningText) {
    if (m_jobCancelled && texts.cancelled)
      SetStatusText(_(texts.cancelled), 0);
    else
      ShowReadyStatus();
  }
  m_jobKind = JobKind::Idle;
  m_jobStatus.clear();
}

void CVelmoraFrame::CancelRunningJob() {
  if (!IsJobThreadRunning() || m_jobCancelled) return;
  wxLogMessage("The running job was cancelled.");
  m_jobCancelled = true;
  if (m_pProgress) m_pProgress->Cancel();
  // Tells this frame (1008), which closes the dialog, and refuses further percentages: every
  // job of the frame stops at its next report.
  if (m_pProgressThread) m_pProgressThread->Cancel();
  const JobTexts texts = TextsOf(m_jobKind);
  if (texts.cancelling) SetStatusText(_(texts.cancelling), 0);
}

void CVelmoraFrame::OnJobWatch(wxTimerEvent&) {
  if (!IsJobThreadRunning()) {
    m_jobWatch.Stop();
    ShowJobEnded();
    return;
  }
  if (m_pProgressDlg && m_pProgressDlg->WasCancelled()) CancelRunningJob();
}
