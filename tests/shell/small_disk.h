// A file system of its own (tmpfs, 2 MiB unless the options say otherwise), for writes that run
// out of space or of files. Mounting needs the right to mount; where it is missing the test is
// skipped with the reason.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/shell/app_shell_test_support.h"

namespace app_test {

class SmallDisk {
 public:
  explicit SmallDisk(const std::string& options = "size=2m,mode=0700") {
    root_ = folder_.path() / "disk";
    std::filesystem::create_directories(root_);
    if (::mount("tmpfs", root_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
      mounted_ = true;
    else
      why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(root_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::filesystem::path& root() const { return root_; }

  // Fills the disk until at most `leaveBytes` are free (to a page).
  void FillLeaving(std::uintmax_t leaveBytes) {
    const std::filesystem::path filler = root_ / "filler";
    std::filesystem::remove(filler);
    const std::uintmax_t free = std::filesystem::space(root_).available;
    if (free <= leaveBytes) return;
    std::ofstream out(filler, std::ios::binary);
    const std::string page(4096, 'f');
    for (std::uintmax_t n = 0; n + leaveBytes < free; n += page.size()) out << page;
  }

  // Takes all but `leave` of the disk's free files (inodes), with empty files in a folder of
  // their own; false when the disk never ran out of them.
  bool FillFilesLeaving(int leave) {
    const std::filesystem::path fillers = root_ / "fillers";
    std::error_code ec;
    if (!std::filesystem::create_directory(fillers, ec)) return false;
    std::vector<std::filesystem::path> made;
    for (int i = 0; i < 1000000; ++i) {
      const std::filesystem::path name = fillers / std::to_string(i);
      const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
      if (fd < 0) break;
      ::close(fd);
      made.push_back(name);
    }
    if (errno != ENOSPC || static_cast<int>(made.size()) < leave) return false;
    for (int i = 0; i < leave; ++i) std::filesystem::remove(made[made.size() - 1 - i]);
    return true;
  }

 private:
  TempFolder folder_;
  std::filesystem::path root_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace app_test

// Ends the test as skipped where the disk could not be mounted.
#define SKIP_WITHOUT_SMALL_DISK(disk)                                                   \
  if (!(disk).mounted())                                                                 \
  GTEST_SKIP() << "no small file system for the full-disk cases: mounting a tmpfs failed (" \
               << (disk).why() << ")"
