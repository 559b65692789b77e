#include "photos/FileStamp.h"

#include <sys/stat.h>

FileStamp StampOfFile(const wxString& path) {
  FileStamp stamp;
  const wxCharBuffer local = path.fn_str();
  struct stat st {};
  if (!local.data() || ::stat(local.data(), &st) != 0 || !S_ISREG(st.st_mode)) return stamp;
  stamp.exists = true;
  stamp.size = static_cast<std::uintmax_t>(st.st_size);
  stamp.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}
