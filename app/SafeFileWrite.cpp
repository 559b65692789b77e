/*
 * Writes files by way of a temporary one in the target's folder, renamed over the target as the
 * last step. TempBeside owns the temporary file and its descriptor, and its destructor removes
 * whatever was not committed, so an exception on the way leaves the target alone.
 * WriteFileReplacing writes through the descriptor; ReplaceFileVia lends the path to a callback,
 * and CopyFileReplacing is built on that.
 */
#include "app/SafeFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// Read without changing it: umask() itself would race with other threads creating files.
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The number is octal: "Umask:" followed by a tab and "0022" is read as 022. If the line is
    // absent or unreadable, the common 022 is assumed.
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      } catch (...) {
        break;
      }
    }
  }
  return 022;
}

// With a umask of 022, Plain gives 0666 & ~022 = 0644.
mode_t permissionsOf(FileMode mode) {
  return mode == FileMode::Private ? 0600 : (0666 & ~currentUmask());
}

// A new file beside the target that is removed again unless it was renamed into place.
class TempBeside {
 public:
  TempBeside(const fs::path& target, FileMode mode) : target_(target) {
    if (target.filename().empty()) throw writeError(target, "the path names no file");
    fs::path dir = target.parent_path();
    // A bare file name has no parent path, so the current folder is named explicitly.
    if (dir.empty()) dir = ".";
    const std::string ext = target.extension().string();
    // For "/d/a.tif" the template is "/d/.a.XXXXXX.tif", and the suffix length 4 tells mkstemps
    // where the X's end. Staying in the target's folder keeps the rename within one file system.
    const std::string templ = (dir / ("." + target.stem().string() + ".XXXXXX")).string() + ext;
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    fd_ = mkstemps(name.data(), static_cast<int>(ext.size()));
    if (fd_ < 0) throw writeError(target, errno);
    // mkstemps creates the file as 0600, so Plain needs this widening; fchmod does not apply the
    // umask, hence the mask in permissionsOf().
    if (::fchmod(fd_, permissionsOf(mode)) != 0) {
      const int err = errno;  // no destructor runs for a constructor that throws
      ::close(fd_);
      ::unlink(name.data());
      throw writeError(target, err);
    }
    path_ = name.data();
  }
  ~TempBeside() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempBeside(const TempBeside&) = delete;
  TempBeside& operator=(const TempBeside&) = delete;

  const fs::path& path() const { return path_; }

  void write(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      // A write may take only part of the bytes, so the loop moves on by what was taken and
      // retries after a signal.
      const ssize_t n = ::write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail(errno);
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }

  // For writers that open the file by name: they may have replaced it, so it is opened again.
  void closeForWriter() {
    ::close(fd_);
    fd_ = -1;
  }
  void reopenWritten() {
    std::error_code ec;
    // symlink_status does not follow links, so a link left at the temporary name is refused, as
    // O_NOFOLLOW does again at the open.
    if (!fs::is_regular_file(fs::symlink_status(path_, ec)))
      throw writeError(target_, "the writer left no file");
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) fail(errno);
  }

  // The bytes are synced before the rename, so the target's name does not come to stand for
  // content that never reached the disk. fd_ is reset before the close result is checked, or the
  // destructor would close it twice; clearing path_ stops it from unlinking.
  void commit() {
    if (::fsync(fd_) != 0) fail(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) fail(errno);
    if (std::rename(path_.c_str(), target_.c_str()) != 0) fail(errno);
    path_.clear();
  }

 private:
  [[noreturn]] void fail(int err) { throw writeError(target_, err); }

  fs::path target_;
  fs::path path_;
  int fd_ = -1;
};

}  // namespace

void WriteFileReplacing(const fs::path& path, const std::string& bytes, FileMode mode) {
  TempBeside temp(path, mode);
  temp.write(bytes);
  temp.commit();
}

void ReplaceFileVia(const fs::path& target, FileMode mode,
                    const std::function<bool(const fs::path&)>& write) {
  TempBeside temp(target, mode);
  temp.closeForWriter();
  if (!write(temp.path())) throw writeError(target, "the content could not be written");
  temp.reopenWritten();
  temp.commit();
}

void CopyFileReplacing(const fs::path& source, const fs::path& target, FileMode mode) {
  std::error_code ec;
  if (!fs::is_regular_file(source, ec))
    throw std::runtime_error("cannot copy " + source.string() + ": not a file");
  ReplaceFileVia(target, mode, [&](const fs::path& temp) {
    std::ifstream in(source, std::ios::binary);
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!in || !out) return false;
    // Inserting an empty stream buffer sets failbit on the output, so without this test copying an
    // empty file would count as a failure.
    if (in.peek() != std::char_traits<char>::eof()) out << in.rdbuf();
    // Closing flushes the last bytes, so a full disk shows in the stream's state before it is
    // tested.
    out.close();
    return !in.bad() && static_cast<bool>(out);
  });
}

std::string ReadWholeFile(const fs::path& path, std::uintmax_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  // Read in pieces so that a file growing past the cap (or a device) is never read whole.
  std::string out;
  char piece[65536];
  while (in) {
    in.read(piece, sizeof piece);
    // The last read is usually short and sets eof, so gcount() says how much to keep: 100000 bytes
    // arrive as 65536 and 34464. A file of exactly maxBytes passes.
    out.append(piece, static_cast<std::size_t>(in.gcount()));
    if (out.size() > maxBytes)
      throw std::runtime_error(path.string() + " is larger than " + std::to_string(maxBytes) +
                               " bytes");
  }
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return out;
}
