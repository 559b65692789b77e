// The main frame's Publish command once the panorama to publish is known: the publish dialog,
// then the progress dialog and the publishing thread, whose end (100, then code 1013 with the
// tour folder) closes the one and opens the other.
#include <optional>

#include <wx/intl.h>
#include <wx/utils.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "shell/ProgressThrdExt.h"
#include "app/CVelmoraFrame.h"
#include "ui/CPublishDlg.h"
#include "publish/CPublishThread.h"

void CVelmoraFrame::StartPublishing(const wxString& panoPath, int panoType) {
  PublishConf& settings = m_config.m_publishConf;
  settings.PanoFileName = panoPath;
  settings.PanoType = panoType;

  // The user sees at once that the click was taken; the dialog shows the cursor itself while
  // its preview is read.
  std::optional<wxBusyCursor> busy(std::in_place);
  CPublishDlg dialog(this, CPublishDlg::ID_PUBLISH_DIALOG, _("Publish"), wxDefaultPosition,
                     wxSize(580, 600),
                     wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxBORDER_SIMPLE | wxTAB_TRAVERSAL);
  busy.reset();
  dialog.conf = settings;
  if (dialog.ShowModal() != wxID_OK) return;

  // Resumes the progress worker too.
  m_savingTo.clear();
  OpenProgressDialog(_("Publishing ... .............................................."),
                     JobKind::Publish);
  if (m_pProgressThread) m_pProgressThread->Resume();
  settings = dialog.GetSettings();
  // The folder the thread names when the tour is in place.
  m_tourFolder = wxString::FromUTF8(
      CPublishThread::TourFolder(settings.PublishDir, settings.PublishName).string());

  auto* thread = new CPublishThread(settings, m_pProgressThread);
  if (thread->Run() != wxTHREAD_NO_ERROR) {
    // Nothing would ever close the progress dialog.
    wxLogError("The publishing thread could not be started.");
    delete thread;
    CloseProgressDialog();
    ShowJobEnded();
    wxMessageBox(_("The tour could not be published: no thread could be started for it."),
                 _("Velmora Software"), wxOK | wxICON_ERROR, this);
  }
}
