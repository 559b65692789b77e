// What a photo file looked like when it was read, so that a later change on disk (another
// picture saved over it or moved into its place, the file cut or deleted) is noticed. Size and
// modification time alone miss a same-size copy whose time was kept (cp -p, rsync -a, touch -r,
// mv): the file's identity (device and inode) and its change time, which no copy can set, are
// kept too.
#pragma once

#include <wx/string.h>

#include <cstdint>

struct FileStamp {
  bool exists = false;
  std::uintmax_t size = 0;
  std::int64_t modifiedNs = 0;  // nanoseconds since the epoch
  std::int64_t changedNs = 0;   // inode change time, nanoseconds since the epoch
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool operator==(const FileStamp& other) const {
    return exists == other.exists && size == other.size && modifiedNs == other.modifiedNs &&
           changedNs == other.changedNs && device == other.device && inode == other.inode;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The file's stamp now; exists is false when there is no regular file at the path.
FileStamp StampOfFile(const wxString& path);
