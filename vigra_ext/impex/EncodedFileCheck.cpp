#include "vigra_ext/impex/EncodedFileCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>

#include <vigra/codec.hxx>

#include "vigra_ext/tiff/TiffErrorScope.h"
#include "vigra_ext/tiff/UnmappedTiff.h"

namespace vigra_ext {
namespace {

// The reasons a write gives that a close passes on.
bool isWriteError(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG || err == EIO; }

// The file's last `n` bytes (fewer when it is shorter) and its size; false when it cannot be read.
bool readTail(const std::string& path, unsigned char* out, std::size_t n, std::uint64_t& size, std::size_t& got) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  size = ok ? std::uint64_t(st.st_size) : 0;
  got = std::size_t(std::min<std::uint64_t>(size, n));
  if (ok && got > 0) ok = ::pread(fd, out, got, off_t(size - got)) == ssize_t(got);
  ::close(fd);
  return ok;
}

bool pngIsWhole(const std::string& path) {
  static const unsigned char kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  unsigned char tail[12];
  std::uint64_t size = 0;
  std::size_t got = 0;
  return readTail(path, tail, sizeof tail, size, got) && got == sizeof tail && std::memcmp(tail, kEnd, got) == 0;
}

bool jpegIsWhole(const std::string& path) {
  unsigned char tail[2];
  std::uint64_t size = 0;
  std::size_t got = 0;
  return readTail(path, tail, sizeof tail, size, got) && got == 2 && tail[0] == 0xFF && tail[1] == 0xD9;
}

// The header is written first; its picture's size and where the rows start give the file's
// size (vigra's own size field is not to be trusted: it leaves out the rows' padding).
bool bmpIsWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char head[34];
  struct stat st {};
  const bool read = ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) && ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!read || head[0] != 'B' || head[1] != 'M') return false;
  const auto field = [&](int at) {
    return std::uint32_t(head[at]) | std::uint32_t(head[at + 1]) << 8 | std::uint32_t(head[at + 2]) << 16 |
           std::uint32_t(head[at + 3]) << 24;
  };
  const std::uint64_t rowsAt = field(10), width = field(18), bits = std::uint32_t(head[28]) | std::uint32_t(head[29]) << 8;
  const std::int32_t height = std::int32_t(field(22));
  if (field(30) != 0) return true;  // compressed: not vigra's kind
  const std::uint64_t rowBytes = (width * bits + 31) / 32 * 4;
  const std::uint64_t rows = std::uint64_t(height < 0 ? -std::int64_t(height) : std::int64_t(height));
  return std::uint64_t(st.st_size) == rowsAt + rowBytes * rows;
}

// libtiff writes the directory last, at the close, and points the header at it.
bool tiffIsWhole(const std::string& path) {
  try {
    TiffErrorScope errors(path);
    const UnmappedTiff tiff(path);
    if (errors.failed()) return false;
    const std::uint64_t size = tiff.fileSize();
    const std::uint32_t strips = TIFFNumberOfStrips(tiff.get());
    for (std::uint32_t s = 0; s < strips; ++s) {
      const std::uint64_t at = TIFFGetStrileOffset(tiff.get(), s), bytes = TIFFGetStrileByteCount(tiff.get(), s);
      if (at > size || bytes > size - at) return false;
    }
    return !errors.failed();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string encoderFileType(const vigra::ImageExportInfo& info) {
  try {
    return vigra::getEncoderType(info.getFileName(), info.getFileType());
  } catch (const std::exception&) {
    return {};  // vigra's export refuses such a name itself
  }
}

void checkEncodedFile(const std::string& path, const std::string& fileType, int err) {
  bool whole = true;
  if (fileType == "PNG") whole = pngIsWhole(path);
  else if (fileType == "JPEG") whole = jpegIsWhole(path);
  else if (fileType == "BMP") whole = bmpIsWhole(path);
  else if (fileType == "TIFF") whole = tiffIsWhole(path);
  if (whole) return;
  const bool known = isWriteError(err);
  const std::string text = "cannot write the " + fileType + " file " + path + ": " +
                           (known ? std::string(std::strerror(err)) : std::string("it came out cut short"));
  std::runtime_error failure(text);
  if (known) errno = err;
  throw failure;
}

}  // namespace vigra_ext
