// What a photo file looked like when it was read: its size and modification time, so that a
// later change on disk (another picture saved over it, the file cut or deleted) is noticed.
#pragma once

#include <wx/string.h>

#include <cstdint>

struct FileStamp {
  bool exists = false;
  std::uintmax_t size = 0;
  std::int64_t modifiedNs = 0;  // nanoseconds since the epoch

  bool operator==(const FileStamp& other) const {
    return exists == other.exists && size == other.size && modifiedNs == other.modifiedNs;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The file's stamp now; exists is false when there is no regular file at the path.
FileStamp StampOfFile(const wxString& path);
