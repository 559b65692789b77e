/*
 * Feeds libtiff through callbacks that read a descriptor at an explicit offset instead of mapping
 * the file. The File object is the handle libtiff passes back to them; it holds the descriptor,
 * the read position and the TIFF, and releases them together. The orientation lookup opens a file
 * for one tag and turns a failure to open into the default.
 */
#include "vigra_ext/tiff/UnmappedTiff.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vigra_ext/tiff/TiffErrorScope.h"

namespace vigra_ext {

// libtiff's view of the file: positioned reads, no writes, no mapping.
struct UnmappedTiff::File {
  std::string name;
  int fd = -1;
  std::uint64_t pos = 0;
  TIFF* tiff = nullptr;

  static tmsize_t read(thandle_t h, void* buf, tmsize_t size) {
    File& f = *static_cast<File*>(h);
    unsigned char* out = static_cast<unsigned char*>(buf);
    tmsize_t done = 0;
    while (done < size) {
      // pread leaves the descriptor's own offset alone, so pos alone records where libtiff stands.
      // One call may return less than was asked, hence the loop.
      const ssize_t n = ::pread(f.fd, out + done, std::size_t(size - done), off_t(f.pos + std::uint64_t(done)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the end of a file cut short: libtiff reports the short read
      done += n;
    }
    f.pos += std::uint64_t(done);
    return done;
  }
  static tmsize_t write(thandle_t, void*, tmsize_t) { return 0; }
  static toff_t seek(thandle_t h, toff_t offset, int whence) {
    File& f = *static_cast<File*>(h);
    std::int64_t base = 0;
    if (whence == SEEK_CUR) base = std::int64_t(f.pos);
    else if (whence == SEEK_END) base = std::int64_t(size(h));
    // The offset is unsigned, so a step back arrives wrapped and the signed cast restores it: -8
    // from the end of a 100-byte file gives 92.
    const std::int64_t to = base + std::int64_t(offset);
    if (to < 0) return toff_t(-1);
    f.pos = std::uint64_t(to);
    return f.pos;
  }
  static int closeFile(thandle_t) { return 0; }  // the owner closes the descriptor
  static toff_t size(thandle_t h) {
    struct stat st {};
    return ::fstat(static_cast<File*>(h)->fd, &st) == 0 ? toff_t(st.st_size) : 0;
  }
  static int map(thandle_t, void**, toff_t*) { return 0; }
  static void unmap(thandle_t, void*, toff_t) {}

  // TIFFClose comes first, while the descriptor is still open. The tests let this clean up after a
  // constructor that threw halfway.
  ~File() {
    if (tiff) TIFFClose(tiff);
    if (fd >= 0) ::close(fd);
  }
};

UnmappedTiff::UnmappedTiff(const std::string& fileName) : file_(new File) {
  file_->name = fileName;
  file_->fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (file_->fd < 0) throw std::runtime_error(fileName + ": cannot open it: " + std::strerror(errno));
  // The "m" in the mode tells libtiff not to map the file.
  file_->tiff = TIFFClientOpen(fileName.c_str(), "rm", file_.get(), &File::read, &File::write, &File::seek,
                               &File::closeFile, &File::size, &File::map, &File::unmap);
  if (!file_->tiff) throw std::runtime_error(fileName + ": not a readable TIFF file");
}

UnmappedTiff::~UnmappedTiff() = default;

TIFF* UnmappedTiff::get() const { return file_->tiff; }

const std::string& UnmappedTiff::fileName() const { return file_->name; }

std::uint64_t UnmappedTiff::fileSize() const { return std::uint64_t(File::size(file_.get())); }

int tiffOrientation(const std::string& fileName) {
  try {
    TiffErrorScope quiet(fileName);  // an unreadable file simply says nothing of its orientation
    const UnmappedTiff file(fileName);
    std::uint16_t code = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(file.get(), TIFFTAG_ORIENTATION, &code);
    return code >= 1 && code <= 8 ? code : 1;
  } catch (const std::exception&) {
    return 1;
  }
}

}  // namespace vigra_ext
