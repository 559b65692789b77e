#include "shell/FolderWriteCheck.h"

#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <vector>

std::string FolderWriteProblem(const std::filesystem::path& folder) {
  // Permission bits do not tell: root passes them on a read-only mount, and a full or foreign
  // file system refuses what they allow. Only a real create answers.
  std::string pattern = (folder / ".velmora-write-check-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // The kernel's own folders (/proc) answer a create with "no such file" though the folder
    // is there: the truth is that they take no files.
    std::error_code ec;
    if (err == ENOENT && std::filesystem::is_directory(folder, ec))
      return "the folder takes no new files";
    return std::strerror(err);
  }
  close(fd);
  unlink(name.data());
  return {};
}
