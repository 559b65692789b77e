#include "app/SafeFileWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace {

std::runtime_error writeError(const std::filesystem::path& path, int err) {
  return std::runtime_error("cannot write " + path.string() + ": " + std::strerror(err));
}

}  // namespace

void WriteFileReplacing(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::string templ = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) throw writeError(path, errno);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      ::unlink(name.data());
      throw writeError(path, err);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(name.data());
    throw writeError(path, err);
  }
  if (std::rename(name.data(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(name.data());
    throw writeError(path, err);
  }
}

std::string ReadWholeFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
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
