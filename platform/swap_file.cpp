/*
 * Keeps a nameless scratch file behind a move-only handle that owns one descriptor. Creation tries
 * a file that never has a name and falls back to one unlinked at once. Reads and writes check the
 * range first, then loop until the whole block is moved, asking a process-wide fault hook before
 * each attempt. Failures leave as SwapFileError, whose kind tells a bad offset from a failed
 * transfer.
 */
#include "platform/swap_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {

std::mutex& hookMutex() {
  static std::mutex m;
  return m;
}

SwapFaultHook& hookSlot() {
  static SwapFaultHook hook;
  return hook;
}

// The lock is held while the hook runs, so hook calls from different threads take turns, and a
// hook that calls setSwapFaultHook would deadlock.
SwapFault askHook(SwapOp op, std::uint64_t offset, std::size_t bytes) {
  std::lock_guard<std::mutex> lock(hookMutex());
  const SwapFaultHook& hook = hookSlot();
  return hook ? hook(op, offset, bytes) : SwapFault();
}

std::string systemText(int error) { return std::strerror(error); }

// O_TMPFILE leaves no name at all; file systems without it get mkstemp + unlink.
int openAnonymous(const std::filesystem::path& dir, const std::string& nameTemplate) {
#ifdef O_TMPFILE
  // With O_TMPFILE, O_EXCL means the file can't be given a name later.
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) return fd;
  // These errors can mean that O_TMPFILE is unsupported, so the named way is tried. ENOENT may
  // also be a missing folder, which mkostemp then reports; others, such as EACCES, are thrown
  // here.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
    throw SwapFileError(SwapFileError::Kind::Create, errno, systemText(errno));
#endif
  std::string path = (dir / nameTemplate).string();
  // mkostemp writes the chosen name over the X characters, so it needs a writable, terminated
  // copy.
  std::vector<char> buf(path.begin(), path.end());
  buf.push_back('\0');
  int fd2 = ::mkostemp(buf.data(), O_CLOEXEC);  // mode 0600
  if (fd2 < 0) {
    // Saved first, because building the message may change errno.
    int e = errno;
    if (e == EEXIST || e == EINVAL)
      throw SwapFileError(SwapFileError::Kind::NoUniqueName, e,
                          "no unique name from " + nameTemplate);
    throw SwapFileError(SwapFileError::Kind::Create, e, systemText(e));
  }
  ::unlink(buf.data());
  return fd2;
}

// The off_t range: pread and pwrite cannot address offsets beyond it.
bool addressable(std::uint64_t offset, std::size_t bytes) {
  const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  // Subtracting avoids the wrap that offset + bytes could have: at offset = limit, 0 bytes pass
  // and 1 byte fails.
  return offset <= limit && bytes <= limit - offset;
}

}  // namespace

SwapFaultHook setSwapFaultHook(SwapFaultHook hook) {
  std::lock_guard<std::mutex> lock(hookMutex());
  // After the swap the parameter holds the previous hook, which a caller can put back later.
  std::swap(hookSlot(), hook);
  return hook;
}

SwapFile::~SwapFile() { close(); }

// The source gives up its descriptor, so only one handle closes it.
SwapFile::SwapFile(SwapFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

SwapFile& SwapFile::operator=(SwapFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

SwapFile SwapFile::create(const std::filesystem::path& dir, const std::string& nameTemplate) {
  return SwapFile(openAnonymous(dir, nameTemplate));
}

void SwapFile::close() {
  if (fd_ >= 0) ::close(fd_);
  // Resetting makes a second close, or the destructor after it, do nothing.
  fd_ = -1;
}

void SwapFile::readAt(void* buffer, std::size_t bytes, std::uint64_t offset) const {
  if (!addressable(offset, bytes))
    throw SwapFileError(SwapFileError::Kind::Seek, EOVERFLOW, systemText(EOVERFLOW));
  char* p = static_cast<char*>(buffer);
  while (bytes > 0) {
    // Asked again on every round, retries after EINTR included, with the range still to be moved.
    SwapFault fault = askHook(SwapOp::Read, offset, bytes);
    std::size_t ask = bytes;
    if (fault.action == SwapFault::Action::Fail) {
      throw SwapFileError(SwapFileError::Kind::Read, fault.error, systemText(fault.error));
    }
    if (fault.action == SwapFault::Action::Short) ask = std::min(ask, fault.bytes);
    // A Short fault of 0 bytes skips the system call and ends as an early end of file.
    ssize_t n = ask == 0 ? 0 : ::pread(fd_, p, ask, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      SwapFileError::Kind kind = (e == EINVAL || e == EOVERFLOW || e == ESPIPE)
                                     ? SwapFileError::Kind::Seek
                                     : SwapFileError::Kind::Read;
      throw SwapFileError(kind, e, systemText(e));
    }
    if (n == 0)  // the file ends before the block does
      throw SwapFileError(SwapFileError::Kind::Read, 0, "unexpected end of the swap file");
    // If 1000 of 4096 bytes at offset 8192 arrive, the next round asks for 3096 at 9192.
    p += n;
    bytes -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
}

void SwapFile::writeAt(const void* buffer, std::size_t bytes, std::uint64_t offset) {
  if (!addressable(offset, bytes))
    throw SwapFileError(SwapFileError::Kind::Seek, EOVERFLOW, systemText(EOVERFLOW));
  const char* p = static_cast<const char*>(buffer);
  while (bytes > 0) {
    SwapFault fault = askHook(SwapOp::Write, offset, bytes);
    std::size_t ask = bytes;
    if (fault.action == SwapFault::Action::Fail)
      throw SwapFileError(SwapFileError::Kind::Write, fault.error, systemText(fault.error));
    if (fault.action == SwapFault::Action::Short) ask = std::min(ask, fault.bytes);
    // A Short fault of 0 bytes takes the no-progress path below. Bytes written in earlier rounds
    // stay in the file when a later one throws.
    ssize_t n = ask == 0 ? 0 : ::pwrite(fd_, p, ask, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      SwapFileError::Kind kind = (e == EINVAL || e == EOVERFLOW || e == ESPIPE)
                                     ? SwapFileError::Kind::Seek
                                     : SwapFileError::Kind::Write;
      throw SwapFileError(kind, e, systemText(e));
    }
    if (n == 0)  // no progress: a full device that does not say so
      throw SwapFileError(SwapFileError::Kind::Write, ENOSPC, systemText(ENOSPC));
    p += n;
    bytes -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
}

}  // namespace platform
