#include "app/main/AppSession.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "app/AppPaths.h"

namespace {
constexpr const char* kAlreadyRunning = "Another program instance is already running, aborting.";
}

AppSession::~AppSession() { Close(); }

bool AppSession::Start() {
  // The running instance's log must survive a second start: check before "app.log" is opened.
  if (!CheckSingleInstance()) {
    wxMessageBox(_(kAlreadyRunning), _("Quillmere Velmora"), wxOK | wxICON_ERROR);
    return false;
  }
  if (!OpenLog()) return false;
  if (!InitLog()) {
    wxMessageBox(_("Failed to launch! Create the log fail!"), _(" Velmora"), wxOK | wxICON_ERROR);
    return false;
  }
  return true;
}

wxString AppSession::InstanceName() { return wxString::Format("Velmora-%s", wxGetUserId()); }

bool AppSession::CheckSingleInstance() {
  std::error_code ec;
  const std::filesystem::path dir = AppPaths::DataDir();
  std::filesystem::create_directories(dir, ec);
  const std::string lock = (dir / (InstanceName().utf8_string() + ".lock")).string();
  if (m_lockFd < 0) {
    m_lockFd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // flock belongs to the open file, so even a second start inside one process is refused.
    if (m_lockFd >= 0 && flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
      close(m_lockFd);
      m_lockFd = -1;
    }
  }
  if (m_lockFd < 0) {
    std::fprintf(stderr, "Error: %s\n", kAlreadyRunning);
    return false;
  }
  return true;
}

bool AppSession::OpenLog() {
  std::error_code ec;
  const std::filesystem::path log = AppPaths::LogFile();
  std::filesystem::create_directories(log.parent_path(), ec);
  wxLogNull quiet;
  return m_logFile.Open(wxString::FromUTF8(log.string()), "w");
}

bool AppSession::InitLog() {
  try {
    m_pLogTarget = new wxLogStderr(m_logFile.fp());
    wxLog::SetVerbose(true);
    wxLog::SetLogLevel(10000);
    wxLog::SetTimestamp("%Y-%m-%d %H:%M:%S");
    wxLog::GetActiveTarget();  // makes sure the default target exists, for the chain
    m_pLogChain = new wxLogChain(m_pLogTarget);
    // Only the file target is active; the chain merely owns it and the default target.
    wxLog::SetActiveTarget(m_pLogTarget);
    return true;
  } catch (...) {
    return false;
  }
}

void AppSession::Close() {
  if (m_pLogChain) {
    wxLog::SetActiveTarget(nullptr);
    // The chain owns the file target; its previous target is the toolkit's default one.
    m_pLogChain->DetachOldLog();
    delete m_pLogChain->GetOldLog();
    delete m_pLogChain;
    m_pLogChain = nullptr;
    m_pLogTarget = nullptr;
  } else if (m_pLogTarget) {
    if (wxLog::GetActiveTarget() == m_pLogTarget) wxLog::SetActiveTarget(nullptr);
    delete m_pLogTarget;
    m_pLogTarget = nullptr;
  }
  if (m_lockFd >= 0) {
    close(m_lockFd);  // releases the lock
    m_lockFd = -1;
  }
  if (m_logFile.IsOpened()) m_logFile.Close();
}
