#include "app/AppSession.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "app/InstanceChannel.h"
#include "shell/AppPaths.h"

namespace {
constexpr const char* kAlreadyRunning = "Another program instance is already running, aborting.";

// The names, one a line; a long list ends with how many more there are.
wxString NamesForMessage(const std::vector<std::string>& names) {
  constexpr size_t kShown = 10;
  wxString text;
  for (size_t i = 0; i < names.size() && i < kShown; ++i) text += "\n" + wxString::FromUTF8(names[i]);
  if (names.size() > kShown)
    text += "\n" + wxString::Format(_("... and %zu more"), names.size() - kShown);
  return text;
}
}

AppSession::~AppSession() { Close(); }

bool AppSession::Start(const std::vector<std::string>& photos) {
  m_handedOver = false;
  // The running instance's log must survive a second start: check before "app.log" is opened.
  switch (LockInstance()) {
    case Instance::Alone:
      break;
    case Instance::AnotherRuns: {
      std::string why;
      if (!photos.empty() && HandPhotosToRunningInstance(SocketName(), photos, why)) {
        std::fprintf(stderr, "Its window takes the photos instead.\n");
        m_handedOver = true;
        return false;
      }
      wxString text = _(kAlreadyRunning);
      if (!photos.empty()) {
        text += "\n\n" + wxString::Format(_("The running window did not take the photos (%s). "
                                             "Open them there with Load Images:"),
                                           wxString::FromUTF8(why));
        text += NamesForMessage(photos);
      }
      wxMessageBox(text, _("Quillmere Velmora"), wxOK | wxICON_ERROR);
      return false;
    }
    case Instance::LockFailed:
      wxMessageBox(m_problem, _("Quillmere Velmora"), wxOK | wxICON_ERROR);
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

std::string AppSession::SocketName() { return InstanceSocketName(AppPaths::DataDir()); }

namespace {

wxString fromPath(const std::filesystem::path& path) { return wxString::FromUTF8(path.string()); }

// The reason an open of path failed with errno error: a link there says so in plain words
// (O_NOFOLLOW reports it as a loop of links).
wxString openFailure(const std::filesystem::path& path, int error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return _("it is a symbolic link, which the program does not follow");
  return wxString::FromUTF8(std::strerror(error));
}

// Opens path for the program's own use only: never through a link, never a device or pipe.
// -1 with errno set on failure (EINVAL for a non-file).
int openOwnFile(const std::filesystem::path& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fchmod(fd, 0600);  // a file left by an older run may be readable by others
  return fd;
}

// Moves the earlier run's log aside, often the log of a run that died and the one a user would
// send. Only a plain file is moved; the reason when it cannot be, empty otherwise.
std::string keepPreviousLog(const std::filesystem::path& log, const std::filesystem::path& previous) {
  struct stat st {};
  if (lstat(log.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (rename(log.c_str(), previous.c_str()) != 0) return std::strerror(errno);
  chmod(previous.c_str(), 0600);  // a log left by an older run may be readable by others
  return {};
}

}  // namespace

AppSession::Instance AppSession::LockInstance() {
  if (m_lockFd >= 0) return Instance::Alone;
  m_problem.clear();
  const std::filesystem::path dir = AppPaths::DataDir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::filesystem::path lock = dir / (InstanceName().utf8_string() + ".lock");
  const int fd = openOwnFile(lock, O_RDWR);
  if (fd < 0) {
    const int error = errno;
    m_problem = wxString::Format(_("The program cannot start: the data folder %s cannot be "
                                   "used, its lock file %s cannot be opened (%s)."),
                                 fromPath(dir), fromPath(lock.filename()), openFailure(lock, error));
    std::fprintf(stderr, "Error: %s\n", static_cast<const char*>(m_problem.utf8_str()));
    return Instance::LockFailed;
  }
  // flock belongs to the open file, so even a second start inside one process is refused;
  // the kernel drops it with its process, so only a live instance can hold it.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) {
      std::fprintf(stderr, "Error: %s\n", kAlreadyRunning);
      return Instance::AnotherRuns;
    }
    m_problem = wxString::Format(_("The program cannot start: the lock file %s in the data "
                                   "folder %s cannot be locked (%s)."),
                                 fromPath(lock.filename()), fromPath(dir),
                                 wxString::FromUTF8(std::strerror(error)));
    std::fprintf(stderr, "Error: %s\n", static_cast<const char*>(m_problem.utf8_str()));
    return Instance::LockFailed;
  }
  m_lockFd = fd;
  return Instance::Alone;
}

bool AppSession::OpenLog() {
  m_problem.clear();
  std::error_code ec;
  const std::filesystem::path log = AppPaths::LogFile();
  std::filesystem::create_directories(log.parent_path(), ec);
  const std::filesystem::path previous = AppPaths::PreviousLogFile();
  const std::string notKept = keepPreviousLog(log, previous);
  m_logNote.clear();
  if (!notKept.empty())
    m_logNote = wxString::Format("the log of the earlier run could not be kept as %s (%s); "
                                 "the lines of this run follow it",
                                 fromPath(previous), wxString::FromUTF8(notKept));
  // Emptied only once the earlier lines are safe elsewhere.
  const int fd = openOwnFile(log, notKept.empty() ? O_WRONLY | O_TRUNC : O_WRONLY | O_APPEND);
  FILE* fp = fd < 0 ? nullptr : fdopen(fd, "w");
  if (!fp) {
    const int error = errno;
    if (fd >= 0) close(fd);
    // No window of the program's own here; the reason goes to the standard error.
    m_problem = wxString::Format(_("The log file %s cannot be opened (%s)."), fromPath(log),
                                 openFailure(log, error));
    std::fprintf(stderr, "Error: %s\n", static_cast<const char*>(m_problem.utf8_str()));
    return false;
  }
  m_logFile.Attach(fp, wxString::FromUTF8(log.string()));
  return true;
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
    if (!m_logNote.empty()) wxLogWarning("%s", m_logNote);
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
