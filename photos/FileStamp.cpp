/*
 * Takes a file's stamp from a single stat call, so all its fields describe the same moment.
 */
#include "photos/FileStamp.h"

#include <sys/stat.h>

namespace {
std::int64_t nanoseconds(const struct timespec& t) {
  // Widened before multiplying; 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
}  // namespace

FileStamp StampOfFile(const wxString& path) {
  FileStamp stamp;
  const wxCharBuffer local = path.fn_str();
  struct stat st {};
  // The untouched default stamp is returned here, so two stamps of a missing file compare equal.
  if (!local.data() || ::stat(local.data(), &st) != 0 || !S_ISREG(st.st_mode)) return stamp;
  stamp.exists = true;
  stamp.size = static_cast<std::uintmax_t>(st.st_size);
  stamp.modifiedNs = nanoseconds(st.st_mtim);
  stamp.changedNs = nanoseconds(st.st_ctim);
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  return stamp;
}
