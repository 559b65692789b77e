/*
 * Output is written to a file in the target's folder and takes the target's name only on commit.
 * The constructor clears leftovers, then opens an unnamed file reached through its descriptor or,
 * failing that, a named temporary. commit syncs the data, gives an unnamed file a name, and
 * renames it over the target. Without a successful commit the destructor discards the data, so an
 * earlier target survives.
 */
#include "kjblend/PartialFile.h"

#include "platform/create_mode.h"
#include "platform/maker_mark.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace kjblend {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> g_unnamedAllowed{true};

const char kPartial[] = ".partial-";

std::string partialTemplate(const std::string& target) {
  const fs::path path(target);
  const std::string name =
      platform::fitFileName(path.filename().string(), kPartial + platform::makerMark() + "-XXXXXX");
  return (path.parent_path() / name).string();
}

// The maker's mark in a partial file's name; empty when the name is not one.
std::string markOf(const std::string& name) {
  // The mark lies between the last ".partial-" and the last dash, which six characters must
  // follow. "a.tif.partial-M-abc123" gives "M"; a name that starts with ".partial-" gives empty.
  // The mark itself may contain dashes.
  const std::size_t at = name.rfind(kPartial);
  const std::size_t dash = name.rfind('-');
  if (at == std::string::npos || at == 0 || dash == std::string::npos || dash + 7 != name.size()) return {};
  const std::size_t from = at + sizeof kPartial - 1;
  return dash > from ? name.substr(from, dash - from) : std::string();
}

}  // namespace

PartialFile::PartialFile(const std::string& target) : target_(target) {
  fs::path dir = fs::path(target).parent_path();
  if (dir.empty()) dir = ".";
  RemoveLeftByEndedRuns(dir);
  // O_EXCL must stay out: with O_TMPFILE it would forbid the later linkat.
  if (g_unnamedAllowed) fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    return;
  }
  std::string templ = partialTemplate(target);
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  const int fd = mkstemp(buf.data());
  if (fd < 0) throw std::runtime_error("cannot create the output file " + target + ": " + std::strerror(errno));
  ::fchmod(fd, platform::plainCreateMode());  // mkstemp makes it 0600
  ::close(fd);
  path_ = buf.data();
  named_ = true;
}

PartialFile::~PartialFile() {
  if (named_ && !path_.empty()) std::remove(path_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

void PartialFile::commit() {
  sync();
  if (!named_) linkIntoPlace();
  std::error_code ec;
  fs::rename(path_, target_, ec);
  if (ec) throw std::runtime_error("cannot write the output file " + target_ + ": " + ec.message());
  // The name now belongs to the finished output; clearing it keeps the destructor from deleting
  // that.
  path_.clear();
}

// A file system may report a failed write only when the data goes to the disk; the earlier
// file is replaced only by one that is there.
void PartialFile::sync() {
  const int fd = fd_ >= 0 ? fd_ : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  const bool ok = fd >= 0 && ::fsync(fd) == 0;
  // Saved at once because close may change errno; it is restored below after the message is built,
  // for callers that read it.
  const int err = errno;
  if (fd >= 0 && fd != fd_) ::close(fd);
  if (!ok) {
    std::runtime_error failure("cannot write the output file " + target_ + ": " + std::strerror(err));
    errno = err;
    throw failure;
  }
}

// Links the unnamed file under a fresh name beside the target; commit renames it over.
void PartialFile::linkIntoPlace() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string templ = partialTemplate(target_);
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    // mkstemp serves only to pick a free name. Its file is removed again because linkat refuses an
    // existing name; if another process takes the name in between, EEXIST leads to another
    // attempt.
    const int reserved = mkstemp(buf.data());
    if (reserved < 0) break;
    ::close(reserved);
    ::unlink(buf.data());
    if (::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, buf.data(), AT_SYMLINK_FOLLOW) == 0) {
      path_ = buf.data();
      // From here the destructor removes the link if the rename fails.
      named_ = true;
      return;
    }
    if (errno != EEXIST) break;
  }
  throw std::runtime_error("cannot write the output file " + target_ + ": " + std::strerror(errno));
}

int PartialFile::RemoveLeftByEndedRuns(const fs::path& folder) {
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* listing = ::fdopendir(dirFd);
  if (!listing) {
    ::close(dirFd);
    return 0;
  }
  // Names are gathered first so that the folder does not change while it is being read.
  std::vector<std::string> gone;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    const std::string mark = markOf(name);
    if (!mark.empty() && platform::makerIsGone(mark)) gone.push_back(name);
  }
  int removed = 0;
  for (const std::string& name : gone) {
    struct stat st {};
    // Not following links means a symbolic link fails the regular file test and stays.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::getuid())
      continue;
    if (::unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

void PartialFile::SetUnnamedFilesAllowed(bool allowed) { g_unnamedAllowed = allowed; }

}  // namespace kjblend
