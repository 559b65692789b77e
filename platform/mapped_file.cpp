/*
 * Creates, opens, grows and maps files through two move-only owners, one for a descriptor and one
 * for a mapping. A new file has to be grown before it is mapped, because map refuses a length
 * beyond the file's end. Failures come back in ec together with an empty object, 0 or false, and
 * each call that takes ec clears it first.
 */
#include "platform/mapped_file.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// A signal can interrupt the open before it yields a descriptor, so only EINTR is tried again.
int openRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

MappedFile::~MappedFile() { close(); }

MappedFile::MappedFile(MappedFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    close();
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

MappedFile MappedFile::createNew(const std::filesystem::path& path, std::error_code& ec) {
  ec.clear();
  int fd = openRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    ec = lastError();
    return MappedFile();
  }
  return MappedFile(fd);
}

MappedFile MappedFile::openExisting(const std::filesystem::path& path, std::error_code& ec) {
  ec.clear();
  // O_NONBLOCK keeps the open of a fifo from waiting for a writer, so that the type check below is
  // reached.
  int fd = openRetrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) {
    ec = lastError();
    return MappedFile();
  }
  // Owns the descriptor from here on, so each early return closes it.
  MappedFile file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ec = lastError();
    return MappedFile();
  }
  if (!S_ISREG(st.st_mode)) {
    // A fifo or device would block or misbehave when mapped.
    ec = std::make_error_code(std::errc::invalid_argument);
    return MappedFile();
  }
  return file;
}

std::uint64_t MappedFile::size(std::error_code& ec) const {
  ec.clear();
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) {
    ec = lastError();
    return 0;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

bool MappedFile::grow(std::uint64_t size, std::error_code& ec) {
  ec.clear();
  // off_t is signed: a larger size would not survive the cast below.
  if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    ec = std::make_error_code(std::errc::file_too_large);
    return false;
  }
  int rc;
  do {
    // Returns its error number instead of setting errno, hence no lastError() here. A size below
    // the current length does not shorten the file.
    rc = ::posix_fallocate(m_fd, 0, static_cast<off_t>(size));
  } while (rc == EINTR);
  if (rc != 0) {
    ec = std::error_code(rc, std::generic_category());
    return false;
  }
  return true;
}

void MappedFile::close() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}

MappedView::~MappedView() { unmap(); }

MappedView::MappedView(MappedView&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

MappedView& MappedView::operator=(MappedView&& other) noexcept {
  if (this != &other) {
    unmap();
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
  }
  return *this;
}

MappedView MappedView::map(const MappedFile& file, std::uint64_t length, Access access,
                           std::error_code& ec) {
  ec.clear();
  if (!file.isOpen()) {
    ec = std::make_error_code(std::errc::bad_file_descriptor);
    return MappedView();
  }
  if (length == 0 || length > std::numeric_limits<std::size_t>::max()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return MappedView();
  }
  // Touching a page beyond the end of the file raises SIGBUS, so a short file is refused.
  std::uint64_t fileSize = file.size(ec);
  if (ec) return MappedView();
  if (fileSize < length) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return MappedView();
  }
  int flags = access == Access::Shared ? MAP_SHARED : MAP_PRIVATE;
  // A private mapping needs only read access to the file, so one from openExisting can be mapped
  // writable as CopyOnWrite; Shared would fail on it with EACCES.
  void* p = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ | PROT_WRITE, flags,
                   file.fd(), 0);
  if (p == MAP_FAILED) {
    ec = lastError();
    return MappedView();
  }
  MappedView view;
  view.m_data = p;
  view.m_size = length;
  return view;
}

// Clearing both fields makes a second call, or the destructor after it, do nothing.
void MappedView::unmap() {
  if (m_data) {
    ::munmap(m_data, static_cast<std::size_t>(m_size));
    m_data = nullptr;
    m_size = 0;
  }
}

std::uint64_t freeDiskSpace(const std::filesystem::path& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return 0;
  // f_bavail leaves out blocks reserved for privileged users and counts in units of f_frsize: 1000
  // blocks of 4096 give 4096000 bytes.
  return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

}  // namespace platform
