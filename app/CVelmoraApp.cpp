#include "app/CVelmoraApp.h"

#include <algorithm>

#include <wx/datetime.h>
#include <wx/dialog.h>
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

std::vector<std::string> g_startPhotos;
bool g_startHandedOver = false;

}  // namespace

void CVelmoraApp::SetStartPhotos(std::vector<std::string> photos) { g_startPhotos = std::move(photos); }

bool CVelmoraApp::StartHandedOver() { return g_startHandedOver; }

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
  if (!m_session.Start(g_startPhotos)) {
    g_startHandedOver = m_session.HandedOver();
    return false;
  }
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
  m_waitTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OpenWaitingPhotos(); });
  std::string why;
  if (!m_listener.Start(AppSession::SocketName(),
                        [this](std::vector<std::string> photos) {
                          CallAfter([this, photos] { OpenPhotos(photos); });
                        },
                        why))
    wxLogWarning("photos opened while the program runs cannot reach this window: %s", why);
  // After the first events, so that the frame is up when the loading dialog opens.
  if (!g_startPhotos.empty()) CallAfter([this] { OpenPhotos(g_startPhotos); });
  return true;
}

void CVelmoraApp::OpenPhotos(std::vector<std::string> photos) {
  if (photos.empty()) return;
  // Each set replaces the project, so only the latest one is worth waiting for.
  m_waitingPhotos = std::move(photos);
  OpenWaitingPhotos();
}

void CVelmoraApp::OpenWaitingPhotos() {
  // The frame is gone once the program is closing.
  auto* frame = wxDynamicCast(GetTopWindow(), CVelmoraFrame);
  if (m_waitingPhotos.empty() || !frame || frame != m_pFrame || frame->IsBeingDeleted()) return;
  // A load or an open dialog still works on the project that the new set would replace.
  const bool dialogOpen = std::any_of(wxTopLevelWindows.begin(), wxTopLevelWindows.end(),
                                      [](wxWindow* window) {
                                        auto* dialog = wxDynamicCast(window, wxDialog);
                                        return dialog && dialog->IsModal();
                                      });
  if (frame->IsLoading() || dialogOpen) {
    if (!m_waitTimer.IsRunning()) m_waitTimer.StartOnce(250);
    return;
  }
  wxArrayString paths;
  for (const std::string& photo : m_waitingPhotos) paths.Add(wxString::FromUTF8(photo));
  m_waitingPhotos.clear();
  if (frame->IsIconized()) frame->Iconize(false);
  frame->Raise();
  wxLogMessage("opening %zu names given from outside the window", paths.size());
  frame->OpenPhotos(paths);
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
  m_listener.Stop();
  m_waitTimer.Stop();
  m_session.Close();
  if (ImageCache::existingInstance()) ImageCache::destroyInstance();
  return wxApp::OnExit();
}

// Called from inside the fatal-signal handler: only the signal-safe report, which the next
// start offers.
void CVelmoraApp::OnFatalException() { WriteCrashReport(); }
