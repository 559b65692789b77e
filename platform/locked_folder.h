// A private folder that tells whether the run using it is still alive: it holds a lock file
// that its maker keeps locked (flock) for as long as it uses the folder. The kernel drops the
// lock with the process, however it ends, so a folder whose lock can be had belongs to no live
// run, and a later start may remove it. No process number is trusted: numbers are used again.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The lock file's name inside the folder; hidden, so that emptying the folder keeps it.
constexpr const char* kFolderLockName = ".lock";

class LockedFolder {
 public:
  LockedFolder() = default;
  // A new folder prefix + six random characters under base, mode 0700, its lock taken.
  // Throws std::runtime_error, naming the folder and the reason, when it cannot be made.
  static LockedFolder Make(const std::filesystem::path& base, const std::string& prefix);

  LockedFolder(LockedFolder&& other) noexcept;
  LockedFolder& operator=(LockedFolder&& other) noexcept;
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;
  // Lets go of the lock; the folder stays, its owner removes it.
  ~LockedFolder();

  const std::filesystem::path& path() const { return m_path; }
  // Removes the folder with everything in it (links removed, never followed), then lets go
  // of the lock.
  void Remove();

 private:
  LockedFolder(std::filesystem::path path, int fd) : m_path(std::move(path)), m_fd(fd) {}
  void Release();

  std::filesystem::path m_path;
  int m_fd = -1;
};

// Removes the folders named prefix... under base that are ours (real folders of this user,
// never a link, whose lock file carries the program's mark) and whose lock nobody holds: those
// of runs that ended without removing them. A folder being made or used, or a user's own of the
// same name, is left alone.
// Returns how many were removed.
int sweepUnlockedFolders(const std::filesystem::path& base, const std::string& prefix);

}  // namespace platform
