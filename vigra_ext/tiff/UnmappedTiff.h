// A TIFF file opened for reading through positioned reads instead of a mapping. libtiff maps
// the files it opens, and a mapped file that another program cuts short kills the reader with
// SIGBUS; read, such a file gives libtiff's read error instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <tiffio.h>

namespace vigra_ext {

class UnmappedTiff {
 public:
  // Opens the file and reads its first directory; std::runtime_error naming the file when it
  // cannot be opened or is no TIFF. libtiff's errors while the directory is read are the
  // caller's to collect (TiffErrorScope).
  explicit UnmappedTiff(const std::string& fileName);
  ~UnmappedTiff();
  UnmappedTiff(const UnmappedTiff&) = delete;
  UnmappedTiff& operator=(const UnmappedTiff&) = delete;

  TIFF* get() const;
  const std::string& fileName() const;
  // The file's size in bytes now.
  std::uint64_t fileSize() const;

 private:
  struct File;
  std::unique_ptr<File> file_;
};

// The Orientation tag of the file's first directory, 1 to 8; 1 when the tag is missing or holds
// anything else, or the file is no readable TIFF.
int tiffOrientation(const std::string& fileName);

}  // namespace vigra_ext
