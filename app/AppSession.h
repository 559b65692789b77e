// What the application object holds for one run: the log file with its targets and the
// one-instance-per-user lock. Kept apart from the wxApp so that a test can open two of them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/defs.h>
#include <wx/ffile.h>
#include <wx/string.h>

class wxLogStderr;
class wxLogChain;

class AppSession {
 public:
  AppSession() = default;
  ~AppSession();
  AppSession(const AppSession&) = delete;
  AppSession& operator=(const AppSession&) = delete;

  // The instance name, "Velmora-" and the login name; the lock lives in the data folder.
  static wxString InstanceName();
  enum class Instance { Alone, AnotherRuns, LockFailed };
  // Takes the lock of the instance name. AnotherRuns only when a live process holds it;
  // LockFailed when the lock file cannot be had at all (the data folder cannot be made or
  // written, a link or other non-file stands at the lock): Problem() then names the folder and
  // the reason. Refusals go to the standard error: the running instance's log is not touched.
  Instance LockInstance();
  // False when the program must not start: another instance of the same user runs, or the
  // lock cannot be had.
  bool CheckSingleInstance() { return LockInstance() == Instance::Alone; }
  // Opens "app.log" in the data folder, never through a link and readable by the user only;
  // the earlier run's log is first kept as "app.previous.log" (replacing the one before), or,
  // when it cannot be, the new lines follow the old ones. False, with Problem() set, when it
  // cannot be opened.
  bool OpenLog();
  // Why the last LockInstance or OpenLog failed; empty when it did not.
  const wxString& Problem() const { return m_problem; }
  // Makes the log file the toolkit's active log target; false when the objects cannot be made.
  bool InitLog();
  // Start-up in the order that keeps a running instance's log intact: the instance check, then
  // the log file, then the log targets. Each refusal shows its message box; false then.
  // When another instance runs, the photos go to its window instead (HandedOver() then), and
  // the box says so only when it does not take them.
  bool Start(const std::vector<std::string>& photos = {});
  bool HandedOver() const { return m_handedOver; }
  // Where the instance holding the lock listens for photos of later starts.
  static std::string SocketName();
  // Exit steps: no active target, the targets deleted, the lock released. Safe to repeat.
  void Close();

  bool IsLogOpen() const { return m_logFile.IsOpened(); }

 private:
  wxFFile m_logFile;
  wxLogStderr* m_pLogTarget = nullptr;  // owned by the chain once it exists
  wxLogChain* m_pLogChain = nullptr;
  // A lock the kernel drops with the process, so a crash leaves no stale lock behind.
  int m_lockFd = -1;
  wxString m_problem;
  bool m_handedOver = false;
  // Why the earlier log could not be kept apart; written to the log once it is the target.
  wxString m_logNote;
};
