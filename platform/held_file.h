// A file held open from the moment it is named, so that everything read from it later comes
// from that one file, whatever is renamed over its name meanwhile.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

class HeldFile {
 public:
  // Opens the file for reading; when it cannot be opened, the name itself is read later.
  explicit HeldFile(const std::filesystem::path& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return m_fd >= 0; }
  // A name that opens the held file again, with its own offset (through /proc/self/fd), for
  // readers that take a path; the file's own name when it is not held.
  const std::filesystem::path& readPath() const { return m_readPath; }
  // The text of a reader's message with the file's own name where the reader saw readPath().
  std::string named(std::string text) const;

 private:
  int m_fd = -1;
  std::filesystem::path m_path;
  std::filesystem::path m_readPath;
};

}  // namespace platform
