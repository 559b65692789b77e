#include "vigra_ext/impex/UnmappedTiffDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include "vigra_ext/tiff/TiffErrorScope.h"

namespace vigra_ext {

// libtiff's view of the file: positioned reads, no writes, no mapping.
struct UnmappedTiffDecoder::File {
  std::string name;
  int fd = -1;
  std::uint64_t pos = 0;
  TIFF* tiff = nullptr;

  static tmsize_t read(thandle_t h, void* buf, tmsize_t size) {
    File& f = *static_cast<File*>(h);
    unsigned char* out = static_cast<unsigned char*>(buf);
    tmsize_t done = 0;
    while (done < size) {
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

  ~File() {
    if (tiff) TIFFClose(tiff);
    if (fd >= 0) ::close(fd);
  }
};

namespace {

const char* pixelTypeOf(std::uint16_t bits, std::uint16_t format) {
  if (format == SAMPLEFORMAT_IEEEFP) return bits == 32 ? "FLOAT" : bits == 64 ? "DOUBLE" : nullptr;
  if (format == SAMPLEFORMAT_INT) return bits == 16 ? "INT16" : bits == 32 ? "INT32" : nullptr;
  if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID) return nullptr;
  return bits == 8 ? "UINT8" : bits == 16 ? "UINT16" : bits == 32 ? "UINT32" : nullptr;
}

}  // namespace

UnmappedTiffDecoder::UnmappedTiffDecoder(const std::string& fileName) : file_(new File) {
  file_->name = fileName;
  file_->fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (file_->fd < 0) fail(std::string("cannot open it: ") + std::strerror(errno));
  TiffErrorScope errors(fileName);
  file_->tiff = TIFFClientOpen(fileName.c_str(), "rm", file_.get(), &File::read, &File::write, &File::seek,
                               &File::closeFile, &File::size, &File::map, &File::unmap);
  if (!file_->tiff) {
    if (errors.failed()) throw std::runtime_error(errors.message());
    fail("not a readable TIFF file");
  }
  readDirectory();
  errors.check();
}

UnmappedTiffDecoder::~UnmappedTiffDecoder() = default;

void UnmappedTiffDecoder::fail(const std::string& why) const { throw std::runtime_error(file_->name + ": " + why); }

void UnmappedTiffDecoder::readDirectory() {
  TIFF* tiff = file_->tiff;
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  if (width == 0 || height == 0) fail("the image has no pixels");
  if (TIFFIsTiled(tiff)) fail("tiled TIFF files cannot be read");
  std::uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG, compression = 1;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);

  unsigned colours = 0;
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      colours = 1;
      break;
    case PHOTOMETRIC_RGB:
      colours = 3;
      break;
    case PHOTOMETRIC_YCBCR:
      if (compression != COMPRESSION_JPEG) fail("YCbCr TIFF files are read only when JPEG-compressed");
      TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // the codec converts
      colours = 3;
      break;
    case PHOTOMETRIC_PALETTE:
      fail("palette TIFF files cannot be read");
    default:
      fail("TIFF files of photometric interpretation " + std::to_string(photometric) + " cannot be read");
  }
  if (samples < colours) fail("it has fewer samples per pixel than its colours need");
  const char* type = pixelTypeOf(bits, format);
  if (!type) fail(std::to_string(bits) + "-bit samples of format " + std::to_string(format) + " cannot be read");

  pixelType_ = type;
  width_ = width;
  height_ = height;
  bands_ = samples;
  extraBands_ = samples - colours;  // also when the extra-samples tag is missing
  separate_ = planar == PLANARCONFIG_SEPARATE && samples > 1;
  sampleBytes_ = bits / 8;
  lineBytes_ = std::size_t(width) * sampleBytes_ * (separate_ ? 1u : samples);
  if (std::uint64_t(TIFFScanlineSize64(tiff)) != lineBytes_) fail("its rows are not of the size its tags give");
  std::uint32_t rows = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
  rowsPerStrip_ = std::max(1u, std::min(rows, height));
  stripsPerPlane_ = (height + rowsPerStrip_ - 1) / rowsPerStrip_;
  planes_.assign(separate_ ? samples : 1u, std::vector<unsigned char>());

  std::uint32_t iccSize = 0;
  void* icc = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize > 0) {
    const unsigned char* p = static_cast<const unsigned char*>(icc);
    iccProfile_ = ICCProfile(p, p + iccSize);
  }
  // Resolution, position and canvas as vigra's TIFF codec reports them.
  float xres = 0, yres = 0, xpos = 0, ypos = 0;
  TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres);
  TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yres);
  xResolution_ = xres;
  yResolution_ = yres;
  if (xres > 0 && yres > 0 && TIFFGetField(tiff, TIFFTAG_XPOSITION, &xpos) && TIFFGetField(tiff, TIFFTAG_YPOSITION, &ypos))
    position_ = vigra::Diff2D(int(std::lround(xpos * xres)), int(std::lround(ypos * yres)));
  std::uint32_t fullWidth = 0, fullHeight = 0;
  if (TIFFGetField(tiff, TIFFTAG_PIXAR_IMAGEFULLWIDTH, &fullWidth) &&
      TIFFGetField(tiff, TIFFTAG_PIXAR_IMAGEFULLLENGTH, &fullHeight))
    canvas_ = vigra::Size2D(int(fullWidth), int(fullHeight));
}

vigra::Size2D UnmappedTiffDecoder::getCanvasSize() const {
  // As vigra's codec has it: none without the tags, nor one that does not hold the image at
  // its position.
  const bool fits = canvas_.x > 0 && canvas_.y > 0 && position_.x >= 0 && position_.y >= 0 &&
                    position_.x + int(width_) <= canvas_.x && position_.y + int(height_) <= canvas_.y;
  return fits ? canvas_ : vigra::Size2D();
}

void UnmappedTiffDecoder::readStrip(unsigned strip) {
  const unsigned first = strip * rowsPerStrip_;
  const std::size_t bytes = std::size_t(std::min(rowsPerStrip_, height_ - first)) * lineBytes_;
  TiffErrorScope errors(file_->name);
  for (std::size_t plane = 0; plane < planes_.size(); ++plane) {
    std::vector<unsigned char>& buffer = planes_[plane];
    buffer.resize(bytes);
    const tstrip_t index = tstrip_t(plane * stripsPerPlane_ + strip);
    const tmsize_t got = TIFFReadEncodedStrip(file_->tiff, index, buffer.data(), tmsize_t(bytes));
    if (got != tmsize_t(bytes) || errors.failed()) {
      stripFirst_ = -1;
      if (errors.failed()) throw std::runtime_error(errors.message());
      fail("rows " + std::to_string(first) + " to " + std::to_string(first + bytes / lineBytes_ - 1) +
           " cannot be read: the file ends before them");
    }
  }
  stripFirst_ = first;
}

void UnmappedTiffDecoder::nextScanline() {
  if (row_ + 1 >= (long long)height_) fail("read past its last row");
  ++row_;
  if (stripFirst_ < 0 || row_ >= stripFirst_ + rowsPerStrip_) readStrip(unsigned(row_ / rowsPerStrip_));
}

const void* UnmappedTiffDecoder::currentScanlineOfBand(unsigned int band) const {
  const std::size_t line = std::size_t(row_ - stripFirst_) * lineBytes_;
  if (separate_) return planes_[band].data() + line;
  return planes_[0].data() + line + std::size_t(band) * sampleBytes_;
}

}  // namespace vigra_ext
