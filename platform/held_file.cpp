/*
 * Opens the file once and hands out a /proc/self/fd name for it, valid only while the HeldFile
 * lives. Where that fails, readPath stays the plain name and named changes nothing.
 */
#include "platform/held_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace platform {

HeldFile::HeldFile(const std::filesystem::path& path) : m_path(path), m_readPath(path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, before the type can be
  // checked.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  const std::filesystem::path again = "/proc/self/fd/" + std::to_string(fd);
  struct stat through {};
  // Only a regular file, and only where the process can open its descriptors by name.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::stat(again.c_str(), &through) != 0 ||
      through.st_dev != st.st_dev || through.st_ino != st.st_ino) {
    ::close(fd);
    return;
  }
  m_fd = fd;
  m_readPath = again;
}

std::string HeldFile::named(std::string text) const {
  if (m_fd < 0) return text;
  const std::string from = m_readPath.string(), to = m_path.string();
  // The search resumes after the inserted name, so it ends even if that name contains the
  // descriptor path.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

HeldFile::~HeldFile() {
  if (m_fd >= 0) ::close(m_fd);
}

}  // namespace platform
