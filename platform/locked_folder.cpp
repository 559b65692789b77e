#include "platform/locked_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {
namespace {

// What the lock file says once its maker holds it: a folder of the same name without it is a
// user's own, or one still being made, and is never removed.
constexpr char kMark[] = "velmora private folder\n";

// The folder's lock file, opened without following a link (made when create is set); -1 when
// it is not a plain file.
int openLock(const std::filesystem::path& dir, bool create) {
  const int fd = ::open((dir / kFolderLockName).c_str(),
                        O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0),
                        0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether fd is still the lock file in dir: a sweep may have removed the folder between the
// open and the lock.
bool stillInPlace(int fd, const std::filesystem::path& dir) {
  struct stat held {}, now {};
  return ::fstat(fd, &held) == 0 && held.st_nlink > 0 &&
         ::lstat((dir / kFolderLockName).c_str(), &now) == 0 && held.st_dev == now.st_dev &&
         held.st_ino == now.st_ino;
}

bool writeMark(int fd) {
  const ssize_t size = sizeof kMark - 1;
  return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, kMark, size, 0) == size;
}

bool carriesMark(int fd) {
  char text[sizeof kMark] = {};
  return ::pread(fd, text, sizeof kMark, 0) == ssize_t(sizeof kMark - 1) &&
         std::memcmp(text, kMark, sizeof kMark - 1) == 0;
}

bool isOwnFolder(const std::filesystem::path& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

}  // namespace

LockedFolder LockedFolder::Make(const std::filesystem::path& base, const std::string& prefix) {
  // A sweep that takes the lock of a folder just made removes it; another name is then tried.
  int error = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string templ = (base / (prefix + "XXXXXX")).string();
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
      error = errno;
      break;
    }
    std::filesystem::path dir(name.data());
    const int fd = openLock(dir, true);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillInPlace(fd, dir) &&
        writeMark(fd))
      return LockedFolder(std::move(dir), fd);
    if (fd < 0) {
      error = errno;
      ::rmdir(dir.c_str());
      continue;
    }
    error = EWOULDBLOCK;
    ::close(fd);
  }
  throw std::runtime_error("cannot make a private folder in " + base.string() + ": " +
                           std::strerror(error ? error : EAGAIN));
}

LockedFolder::LockedFolder(LockedFolder&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)) {
  other.m_path.clear();
}

LockedFolder& LockedFolder::operator=(LockedFolder&& other) noexcept {
  if (this != &other) {
    Release();
    m_path = std::move(other.m_path);
    other.m_path.clear();
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

LockedFolder::~LockedFolder() { Release(); }

void LockedFolder::Release() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

void LockedFolder::Remove() {
  if (!m_path.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);  // removes links, never follows them
  }
  Release();
  m_path.clear();
}

int sweepUnlockedFolders(const std::filesystem::path& base, const std::string& prefix) {
  int removed = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(base, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::path dir = it->path();
    if (dir.filename().string().rfind(prefix, 0) != 0 || !isOwnFolder(dir)) continue;
    // Only a folder whose lock file carries the mark is ours; one being made has no mark yet.
    const int fd = openLock(dir, false);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && carriesMark(fd)) {
      std::error_code rmEc;
      std::filesystem::remove_all(dir, rmEc);
      if (!rmEc) ++removed;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace platform
