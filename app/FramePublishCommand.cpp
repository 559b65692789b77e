// The main frame's Publish command once the panorama to publish is known: the publish dialog,
// then the progress dialog and the publishing thread, whose end (100, then code 1013 with the
// tour folder) closes the one and opens the other.
#include <filesystem>
#include <optional>
#include <vector>

#include <wx/intl.h>
#include <wx/utils.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "shell/ProgressThrdExt.h"
#include "app/CVelmoraFrame.h"
#include "ui/CPublishDlg.h"
#include "publish/CPublishThread.h"
#include "publish/TourParts.h"
#include "app/PhotosApart.h"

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
  // The tour replaces its index page and its kinds' folders: none may hold a photo or the
  // panorama it is made from.
  {
    const PublishConf chosen = dialog.GetSettings();
    std::vector<WrittenPlace> parts;
    for (const std::filesystem::path& part :
         TourReplacedParts(CPublishThread::TourFolder(chosen.PublishDir, chosen.PublishName)))
      parts.push_back({"the tour's " + part.string(), part, true});
    const std::string problem = PhotosApartProblem(parts, {panoPath});
    if (!problem.empty()) {
      wxMessageBox(wxString::Format(_("The tour cannot be published there: %s."),
                                    wxString::FromUTF8(problem)),
                   _("Velmora Software"), wxOK | wxICON_ERROR, this);
      return;
    }
  }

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
