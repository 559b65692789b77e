// The main frame's small commands: closing, Exit, About, the web pages, the progress dialog
// and the reset of the workspace.
#include <chrono>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/splash.h>
#include <wx/toplevel.h>

#include "shell/AppPaths.h"
#include "shell/CLoadImageThread.h"
#include "shell/ProgressThrdExt.h"
#include "shell/ProgressThread.h"
#include "shell/events/qvCommonEvent.h"
#include "app/CVelmoraFrame.h"
#include "embedded/about_png.h"
#include "platform/run_temp_dir.h"
#include "stitch/LmqData.h"
#include "stitch/jobs/StitchProgressSteps.h"
#include "ui/CPEditorPanel.h"
#include "ui/EmbeddedImage.h"
#include "ui/PreviewPanoPnl.h"
#include "ui/ShellHooks.h"
#include "ui/StitchImagePanel.h"

namespace {

// The progress dialogs on screen: the frame's and the preview page's.
std::vector<wxGenericProgressDialog*> ShownProgressDialogs() {
  std::vector<wxGenericProgressDialog*> shown;
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<wxGenericProgressDialog*>(window))
      if (dialog->IsShown() && !dialog->IsBeingDeleted()) shown.push_back(dialog);
  return shown;
}

}  // namespace

void CVelmoraFrame::OnClose(wxCloseEvent& event) {
  if (!m_quitAfterJob) {
    const int answer = wxMessageBox(_("Are you sure to exit?"), _("Velmora Software"),
                                    wxYES_NO | wxICON_QUESTION, this);
    if (answer == wxNO && event.CanVeto()) {
      event.Veto();
      return;
    }
  }
  // A job thread posts to this frame until it ends: let it end first.
  WaitForJobThreads();
  event.Skip();
}

void CVelmoraFrame::OnCloseBoxDuringJob() {
  // Another modal window keeps the request away, as the toolkit does.
  if (m_askingToQuit || m_quitAfterJob || ShownProgressDialogs().empty()) return;
  m_askingToQuit = true;
  // No job may put its file in place while the user is deciding to cancel it: the stitch, the
  // save, the conversions and the publishing all report through the progress worker.
  if (m_pProgressThread) m_pProgressThread->Hold();
  const int answer =
      wxMessageBox(_("A job is still running. Do you want to cancel it and exit?"),
                   _("Velmora Software"), wxYES_NO | wxICON_QUESTION, this);
  m_askingToQuit = false;
  if (answer != wxYES) {
    if (m_pProgressThread) m_pProgressThread->Release();
    return;
  }
  m_quitAfterJob = true;
  // Cancelled before it is let go, so that the job's next question is answered no.
  CancelRunningJob();
  if (m_pProgressThread) m_pProgressThread->Release();
  // The road of the dialogs' Cancel buttons: each job stops, and cleans up, in its own way.
  for (wxGenericProgressDialog* dialog : ShownProgressDialogs()) {
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    cancel.SetEventObject(dialog);
    dialog->GetEventHandler()->ProcessEvent(cancel);
  }
  m_quitWatch.Start(100);
}

void CVelmoraFrame::OnQuitWatch(wxTimerEvent&) {
  if (IsJobThreadRunning() || m_pProgressDlg) return;
  m_quitWatch.Stop();
  // Queued behind the job's last reports, which are handled first.
  CallAfter([this] { Close(); });
}

void CVelmoraFrame::WaitForJobThreads() {
  if (!IsJobThreadRunning()) return;
  SetStatusText(_("Waiting for the running job to end..."), 0);
  while (IsJobThreadRunning()) {
    wxTheApp->ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void CVelmoraFrame::OnMenuExit(wxCommandEvent&) { Close(false); }

void CVelmoraFrame::OnAbout(wxCommandEvent&) {
  const wxBitmap picture = VELMORA_EMBEDDED_BITMAP(about_png);
  if (!picture.IsOk()) return;
  auto* splash = new wxSplashScreen(picture, wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT, 2000,
                                    nullptr, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxBORDER_NONE);
  splash->Raise();
}

void CVelmoraFrame::OnHelp(wxCommandEvent&) { ui::OpenUrl(SupportUrl()); }

void CVelmoraFrame::OnWebsite(wxCommandEvent&) { ui::OpenUrl(HomeUrl()); }

void CVelmoraFrame::OnCheckUpdate(wxCommandEvent&) {
  // The update page's address is known; there is no update service to ask yet.
  const wxString address = UpdateUrl();
  (void)address;
}

void CVelmoraFrame::OnCommonEvent(qvCommonEvent& event) {
  switch (event.GetCode()) {
    case qvEVENT_PROGRESS:
      UpdateProgress(event);
      break;
    case qvEVENT_PROGRESS_CANCEL:
      wxLogMessage("qvEVENT_PROGRESS_CANCEL");
      CloseProgressDialog();
      // Images of a cancelled batch that failed before the cancel are still named.
      CallAfter([this] { ReportUnloadedFiles(); });
      break;
    case qvEVENT_PROGRESS_OVER:
      wxLogMessage("qvEVENT_PROGRESS_OVER");
      CloseProgressDialog();
      break;
    default:
      OnWorkerEvent(event);
      break;
  }
}

void CVelmoraFrame::UpdateProgress(qvCommonEvent& event) {
  if (!m_pProgressDlg) return;
  double x = event.GetRealValue();
  if (100.0 - x < 0.5) x = 100.0;
  const bool goOn = m_pProgressDlg->Update(static_cast<int>(x), wxEmptyString);
  const std::string line = m_progressLog.Line(
      m_stitchBar ? StitchStepAt(x) : WholeBarStep(m_pProgressDlg->GetMessage().utf8_string()), x);
  if (!line.empty()) wxLogMessage("%s", wxString::FromUTF8(line));
  if (!goOn) {
    if (m_bLoading == 1 && m_pLoadThread) m_pLoadThread->Cancel();
    m_bLoading = 0;
    // A running job stops at its next report, and the status bar says so.
    CancelRunningJob();
    if (m_pProgress) m_pProgress->Cancel();
    if (m_pProgressThread) m_pProgressThread->Cancel();
  }
}

void CVelmoraFrame::CloseProgressDialog() {
  if (!m_pProgressDlg) return;
  m_pProgressDlg->Destroy();
  m_pProgressDlg = nullptr;
}

void CVelmoraFrame::OnNotebookPageChanged(wxAuiNotebookEvent& event) {
  event.Skip();
  if (g_lmqData && m_pNotebook->GetSelection() == 1) m_pCPEditorPanel->UpdateDisplay(false);
}

void CVelmoraFrame::ClearWorkspace() {
  m_pStitchImagePanel->ClearImages();
  m_pCPEditorPanel->Clear();
  m_pPreviewPanel->ClearPanorama();
  // Only this run's private folder is emptied, and it stays: the image cache and any job
  // keep using the temp folder. Links inside are removed, never followed.
  try {
    AppPaths::TempDir();
    platform::clearRunTempDir();
  } catch (const std::exception& e) {
    wxLogWarning("The temp folder could not be emptied: %s", e.what());
  }
}
