// A file system of 2 MiB of its own (tmpfs), for writes that run out of space. Mounting needs
// the right to mount; where it is missing the test is skipped with the reason.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/shell/app_shell_test_support.h"

namespace app_test {

class SmallDisk {
 public:
  SmallDisk() {
    root_ = folder_.path() / "disk";
    std::filesystem::create_directories(root_);
    if (::mount("tmpfs", root_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0700") == 0)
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
