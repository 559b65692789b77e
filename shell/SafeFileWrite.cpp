#include "shell/SafeFileWrite.h"

#include "platform/create_mode.h"
#include "platform/run_temp_dir.h"
#include "shell/OutputTarget.h"
#include "platform/maker_mark.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::runtime_error writeError(const fs::path& path, const std::string& why) {
  return std::runtime_error("cannot write " + path.string() + ": " + why);
}

std::runtime_error writeError(const fs::path& path, int err) {
  return writeError(path, std::strerror(err));
}

// Every byte to fd; the errno of a failed write, else 0.
int writeAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;  // a write that takes nothing would loop for ever
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Reads fd to its end, each piece handed to put; the errno of a failed read, else 0.
int readPieces(int fd, const std::function<void(const char*, std::size_t)>& put) {
  std::vector<char> piece(1 << 16);
  for (;;) {
    const ssize_t n = ::read(fd, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    put(piece.data(), static_cast<std::size_t>(n));
  }
}

mode_t permissionsOf(FileMode mode) {
  return mode == FileMode::Private ? 0600 : platform::plainCreateMode();
}


bool isTemplateLetters(const std::string& s, std::size_t at) {
  if (at + 6 > s.size()) return false;
  for (std::size_t i = at; i < at + 6; ++i)
    if (!std::isalnum(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// "." + stem + "." + six letters, the extension (empty or a dot and no further dot) ending at
// `end`.
bool matchesBefore(const std::string& name, std::size_t end) {
  // "." + at least one character + "." + six letters
  if (end < 9 || name[0] != '.') return false;
  return name[end - 7] == '.' && isTemplateLetters(name, end - 6);
}

// The maker's mark in a temporary's name ("." + stem + "." + mark + "." + six letters + the
// extension): the three dotted parts before the letters; empty when there are fewer.
std::string makerMarkOf(const std::string& name) {
  std::size_t end = name.size();
  if (!matchesBefore(name, end)) end = name.rfind('.');
  if (end == std::string::npos || end < 7) return {};
  std::size_t from = end - 7;  // the dot before the six letters
  for (int part = 0; part < 3; ++part) {
    from = from == 0 ? std::string::npos : name.rfind('.', from - 1);
    if (from == std::string::npos || from == 0) return {};
  }
  return name.substr(from + 1, end - 7 - from - 1);
}

}  // namespace

bool IsReplacementTemporaryName(const std::string& name) {
  if (matchesBefore(name, name.size())) return true;
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && dot + 1 < name.size() && matchesBefore(name, dot);
}

int RemoveStaleReplacementTemporaries(const fs::path& folder, int maxAgeSeconds) {
  const fs::path dir = folder.empty() ? fs::path(".") : folder;
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* listing = ::fdopendir(dirFd);
  if (!listing) {
    ::close(dirFd);
    return 0;
  }
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (!IsReplacementTemporaryName(name)) continue;
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Only what a replacement of ours can have left: a plain file of this user with no other
    // name, not touched for a while.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) continue;
    // A maker's mark tells, however long ago the file changed (a replacement may wait for its
    // user's yes); without one of this host, only the file's age does.
    const platform::Maker maker = platform::makerState(makerMarkOf(name));
    if (maker == platform::Maker::alive ||
        (maker == platform::Maker::unknown && now - st.st_mtime <= maxAgeSeconds))
      continue;
    if (::unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

ReplacingFile::ReplacingFile(const fs::path& target, FileMode mode) : target_(target) {
  if (target.filename().empty()) throw writeError(target, "the path names no file");
  const OutputTarget where = ExamineOutput(target);
  if (where.kind == OutputTarget::Kind::Refused) throw writeError(target, where.problem);
  fs::path dir;
  if (where.kind == OutputTarget::Kind::Stream) {
    // The bytes wait in the run's own folder until they are complete.
    stream_ = where.path;
    try {
      dir = platform::runTempDir();
    } catch (const std::exception& e) {
      throw writeError(target, e.what());
    }
  } else {
    replaced_ = where.path;
    dir = replaced_.parent_path();
    if (dir.empty()) dir = ".";
    RemoveStaleReplacementTemporaries(dir);
  }
  const fs::path& named = stream_.empty() ? replaced_ : target;
  const std::string ext = named.extension().string();
  const std::string stem = named.stem().string() == "-" ? "stdout" : named.stem().string();
  const std::string templ =
      (dir / platform::fitFileName("." + stem, "." + platform::makerMark() + ".XXXXXX" + ext)).string();
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  fd_ = mkstemps(name.data(), static_cast<int>(ext.size()));
  if (fd_ < 0) throw writeError(target, errno);
  if (::fchmod(fd_, permissionsOf(mode)) != 0) {
    const int err = errno;  // no destructor runs for a constructor that throws
    ::close(fd_);
    ::unlink(name.data());
    throw writeError(target, err);
  }
  path_ = name.data();
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

void ReplacingFile::Fail(int err) const { throw writeError(target_, err); }

void ReplacingFile::Fail(const std::string& why) const { throw writeError(target_, why); }

void ReplacingFile::Write(const void* bytes, std::size_t size) {
  if (const int err = writeAll(fd_, static_cast<const char*>(bytes), size)) Fail(err);
}

void ReplacingFile::CloseForWriter() {
  ::close(fd_);
  fd_ = -1;
}

void ReplacingFile::ReopenWritten() {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path_, ec)))
    throw writeError(target_, "the writer left no file");
  fd_ = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) Fail(errno);
}

bool ReplacingFile::Commit(const std::function<bool()>& mayReplace) {
  // A pipe or a device takes no sync; the bytes are synced where they wait for it.
  if (::fsync(fd_) != 0 && stream_.empty()) Fail(errno);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) Fail(errno);
  if (mayReplace && !mayReplace()) return false;
  if (!stream_.empty()) {
    WriteThrough();
    return true;
  }
  if (std::rename(path_.c_str(), replaced_.c_str()) != 0) Fail(errno);
  path_.clear();
  return true;
}

void ReplacingFile::WriteThrough() const {
  const int in = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) Fail(errno);
  // Opened as found, never created or cut: a pipe, a device, or what standard output is.
  const int out = stream_ == "-" ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                                 : ::open(stream_.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  int err = out < 0 ? errno : 0;
  if (err == 0) {
    int writeErr = 0;
    err = readPieces(in, [&](const char* bytes, std::size_t size) {
      if (writeErr == 0) writeErr = writeAll(out, bytes, size);
    });
    if (err == 0) err = writeErr;
  }
  ::close(in);
  if (out >= 0 && ::close(out) != 0 && err == 0) err = errno;
  if (err != 0) Fail(err);
}

void WriteFileReplacing(const fs::path& path, const std::string& bytes, FileMode mode) {
  ReplacingFile temp(path, mode);
  temp.Write(bytes.data(), bytes.size());
  temp.Commit();
}

void ReplaceFileVia(const fs::path& target, FileMode mode,
                    const std::function<bool(const fs::path&)>& write) {
  ReplacingFile temp(target, mode);
  temp.CloseForWriter();
  if (!write(temp.path())) throw writeError(target, "the content could not be written");
  temp.ReopenWritten();
  temp.Commit();
}

void CopyFileReplacing(const fs::path& source, const fs::path& target, FileMode mode) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = in < 0 ? errno : 0;
    if (in >= 0) ::close(in);
    throw std::runtime_error("cannot copy " + source.string() + ": " +
                             (err ? std::strerror(err) : "not a file"));
  }
  try {
    ReplacingFile temp(target, mode);
    const int err = readPieces(in, [&temp](const char* bytes, std::size_t size) { temp.Write(bytes, size); });
    if (err != 0) throw std::runtime_error("cannot read " + source.string() + ": " + std::strerror(err));
    temp.Commit();
  } catch (...) {
    ::close(in);
    throw;
  }
  ::close(in);
}

std::string ReadWholeFile(const fs::path& path, std::uintmax_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  // Read in pieces so that a file growing past the cap (or a device) is never read whole.
  std::string out;
  char piece[65536];
  while (in) {
    in.read(piece, sizeof piece);
    out.append(piece, static_cast<std::size_t>(in.gcount()));
    if (out.size() > maxBytes)
      throw std::runtime_error(path.string() + " is larger than " + std::to_string(maxBytes) +
                               " bytes");
  }
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return out;
}
