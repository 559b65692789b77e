#include "app/CVelmoraApp.h"

#include <wx/datetime.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/splash.h>

#include "shell/AppPaths.h"
#include "photos/ImageCache.h"
#include "shell/RunCleanup.h"
#include "publish/TourFolders.h"
#include "app/CVelmoraFrame.h"
#include "app/CrashReport.h"
#include "app/CrashSignal.h"
#include "app/FrameIds.h"
#include "embedded/splash_png.h"
#include "ui/EmbeddedImage.h"

namespace {

// Xvfb and some desktops have no window manager to maximise the frame: open it large enough
// for the 800 x 600 notebook and the bars.
const wxSize kFrameSize(1100, 820);

}  // namespace

wxString CVelmoraApp::VersionText() { return VELMORA_VERSION; }

bool initTempFolder() {
  ImageCache::getInstance();
  const wxString temp = wxString::FromUTF8((AppPaths::DataDir() / "temp").string());
  // Photo copies of runs killed outright would pile up here, hundreds of megabytes a run.
  if (const int removed = ImageCache::removeFoldersOfEndedRuns(temp))
    wxLogMessage("removed the image caches of %d earlier runs", removed);
  ImageCache::setTempDir(temp);
  return true;
}

bool CVelmoraApp::OnInit() {
  wxHandleFatalExceptions(true);
  // A refused second start must not touch anything: the instance check comes first.
  if (!m_session.Start()) return false;
  InstallCrashHandler(MyDebugReport::ReportsDir(), AppPaths::LogFile());
  // A kill ends the run with its temp folder removed; folders of runs killed outright go now.
  if (const int removed = StartRunCleanup())
    wxLogMessage("removed the temporary folders of %d earlier runs", removed);
  // Reports of runs that crashed are offered before any other window is up: the offer is modal,
  // and behind the maximised frame it would leave the program looking frozen.
  OfferPendingCrashReports();
  wxLogMessage("Init Time Zone");
  wxDateTime::TimeZone(wxDateTime::Local).GetOffset();
  initTempFolder();
  // Staging folders of a publish killed outright lie in the user's tour folders, hidden.
  if (const int removed = tour_folders::RemoveStagingFoldersOfEndedRuns(AppPaths::DataDir() / "staging"))
    wxLogMessage("removed the staging folders of %d publishes of earlier runs", removed);
  ShowSplash(VELMORA_EMBEDDED_BITMAP(splash_png));
  wxInitAllImageHandlers();

  m_pFrame = new CVelmoraFrame(nullptr, ID_MAIN_FRAME,
                               _("Velmora Software") + "--Beta " + VersionText(),
                               wxDefaultPosition, kFrameSize,
                               wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN | wxMAXIMIZE, "Main Frame");
  m_pFrame->Show(true);
  SetTopWindow(m_pFrame);
  return true;
}

bool CVelmoraApp::ShowSplash(const wxBitmap& bitmap) {
  if (bitmap.IsOk()) {
    auto* splash = new wxSplashScreen(bitmap, wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT, 1000,
                                      nullptr, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP);
    splash->Raise();
    Yield();
  }
  return true;
}

int CVelmoraApp::OnExit() {
  m_session.Close();
  if (ImageCache::existingInstance()) ImageCache::destroyInstance();
  return wxApp::OnExit();
}

// Called from inside the fatal-signal handler: only the signal-safe report, which the next
// start offers.
void CVelmoraApp::OnFatalException() { WriteCrashReport(); }
