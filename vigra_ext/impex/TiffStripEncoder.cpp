#include "vigra_ext/impex/TiffStripEncoder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

namespace vigra_ext {

namespace {

constexpr std::size_t kBlock = 4096;  // the file system's allocation unit, at least
const unsigned char kZeros[kBlock] = {};

bool allZero(const unsigned char* p, std::size_t n) {
  while (n >= kBlock) {
    if (std::memcmp(p, kZeros, kBlock) != 0) return false;
    p += kBlock;
    n -= kBlock;
  }
  return n == 0 || std::memcmp(p, kZeros, n) == 0;
}

struct SampleType {
  std::uint16_t bits, format;
};

bool sampleType(const std::string& type, SampleType& out) {
  static const struct {
    const char* name;
    SampleType type;
  } kTypes[] = {{"UINT8", {8, SAMPLEFORMAT_UINT}},    {"INT16", {16, SAMPLEFORMAT_INT}},
                {"UINT16", {16, SAMPLEFORMAT_UINT}},  {"INT32", {32, SAMPLEFORMAT_INT}},
                {"UINT32", {32, SAMPLEFORMAT_UINT}},  {"FLOAT", {32, SAMPLEFORMAT_IEEEFP}},
                {"DOUBLE", {64, SAMPLEFORMAT_IEEEFP}}};
  for (const auto& t : kTypes)
    if (type == t.name) {
      out = t.type;
      return true;
    }
  return false;
}

}  // namespace

// The file behind libtiff: writes of zeros past everything written so far are skipped (a hole
// reads back as zeros), and the file is extended to its full length when it is closed.
struct TiffStripEncoder::File {
  int fd = -1;
  TIFF* tiff = nullptr;
  std::uint64_t pos = 0, end = 0, written = 0;  // written: the end of the last bytes on disk
  std::vector<unsigned char>* capture = nullptr;  // receives the bytes of the strip being written
  bool failed = false;

  static tmsize_t read(thandle_t h, void* buf, tmsize_t size) {
    File& f = *static_cast<File*>(h);
    unsigned char* out = static_cast<unsigned char*>(buf);
    tmsize_t done = 0;
    while (done < size) {
      const ssize_t n = ::pread(f.fd, out + done, std::size_t(size - done), off_t(f.pos + std::uint64_t(done)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    // Past the disk's end, up to the file's length, lies a hole not yet extended.
    const std::uint64_t readable = f.end > f.pos ? f.end - f.pos : 0;
    const tmsize_t total = tmsize_t(std::min<std::uint64_t>(std::uint64_t(size), readable));
    if (done < total) std::memset(out + done, 0, std::size_t(total - done));
    done = std::max(done, total);
    f.pos += std::uint64_t(done);
    return done;
  }

  static tmsize_t write(thandle_t h, void* buf, tmsize_t size) {
    File& f = *static_cast<File*>(h);
    const unsigned char* data = static_cast<const unsigned char*>(buf);
    if (f.capture) f.capture->insert(f.capture->end(), data, data + size);
    std::size_t done = 0;
    while (done < std::size_t(size)) {
      const std::uint64_t at = f.pos + done;
      const std::size_t piece = std::min<std::size_t>(std::size_t(size) - done, kBlock - std::size_t(at % kBlock));
      std::size_t run = piece;
      const bool fresh = at >= f.written;
      // Consecutive blocks of the same kind go in one call.
      const bool zero = fresh && allZero(data + done, piece);
      while (done + run < std::size_t(size)) {
        const std::size_t next = std::min<std::size_t>(std::size_t(size) - done - run, kBlock);
        if ((fresh && allZero(data + done + run, next)) != zero) break;
        run += next;
      }
      if (!zero) {
        std::size_t put = 0;
        while (put < run) {
          const ssize_t n = ::pwrite(f.fd, data + done + put, run - put, off_t(at + put));
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            f.failed = true;
            return tmsize_t(done + put);
          }
          put += std::size_t(n);
        }
        f.written = std::max(f.written, at + run);
      }
      done += run;
    }
    f.pos += std::uint64_t(size);
    f.end = std::max(f.end, f.pos);
    return size;
  }

  static toff_t seek(thandle_t h, toff_t offset, int whence) {
    File& f = *static_cast<File*>(h);
    std::int64_t base = 0;
    if (whence == SEEK_CUR) base = std::int64_t(f.pos);
    else if (whence == SEEK_END) base = std::int64_t(f.end);
    const std::int64_t to = base + std::int64_t(offset);
    if (to < 0) return toff_t(-1);
    f.pos = std::uint64_t(to);
    return f.pos;
  }

  static int closeFile(thandle_t) { return 0; }  // the owner closes the descriptor
  static toff_t size(thandle_t h) { return static_cast<File*>(h)->end; }
  static int map(thandle_t, void**, toff_t*) { return 0; }
  static void unmap(thandle_t, void*, toff_t) {}

  ~File() {
    if (tiff) TIFFClose(tiff);
    if (fd >= 0) ::close(fd);
  }
};

bool TiffStripEncoder::accepts(const vigra::ImageExportInfo& info) {
  std::string type = info.getFileType();
  if (type.empty() || type == "undefined") {
    // vigra then picks the codec by the name's extension, in any case.
    std::string name = info.getFileName();
    const std::size_t dot = name.find_last_of("./");
    std::string ext = dot != std::string::npos && name[dot] == '.' ? name.substr(dot + 1) : std::string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "tif" || ext == "tiff") type = "TIFF";
  }
  const std::string compression = info.getCompression();
  // Negative positions are left to vigra's own rules.
  const vigra::Diff2D position = info.getPosition();
  return type == "TIFF" && (compression.empty() || compression == "NONE" || compression == "LZW") && position.x >= 0 &&
         position.y >= 0;
}

TiffStripEncoder::TiffStripEncoder(const vigra::ImageExportInfo& info) : info_(info), file_(new File) {
  const char* name = info.getFileName();
  file_->fd = ::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file_->fd < 0) throw std::runtime_error(std::string("cannot create the TIFF file ") + name + ": " + std::strerror(errno));
  file_->tiff = TIFFClientOpen(name, "w", file_.get(), &File::read, &File::write, &File::seek, &File::closeFile,
                               &File::size, &File::map, &File::unmap);
  if (!file_->tiff) throw std::runtime_error(std::string("cannot create the TIFF file ") + name);
}

TiffStripEncoder::~TiffStripEncoder() = default;

void TiffStripEncoder::finalizeSettings() {
  SampleType sample{};
  if (!sampleType(pixelType_, sample)) throw std::runtime_error("TIFF: unsupported pixel type " + pixelType_);
  if (bands_ < 1 || bands_ > 4) throw std::runtime_error("TIFF: unsupported number of bands");
  TIFF* tiff = file_->tiff;
  sampleBytes_ = sample.bits / 8;
  lineBytes_ = std::size_t(width_) * bands_ * sampleBytes_;
  compressed_ = std::string(info_.getCompression()) != "NONE";
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width_);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height_);
  // About a mebibyte of samples per strip, as vigra's encoder asks.
  rowsPerStrip_ = TIFFDefaultStripSize(tiff, width_ > 0 ? 1048576u / (width_ * bands_) : 0u);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip_);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(bands_));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, sample.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, sample.format);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compressed_ ? COMPRESSION_LZW : COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, bands_ < 3 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  if (bands_ == 2 || bands_ == 4) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  // vigra writes both resolutions when either is set, and the position only when both are
  // and it is not negative.
  const float xres = info_.getXResolution(), yres = info_.getYResolution();
  if (xres > 0 || yres > 0) {
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, xres);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, yres);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  const vigra::Diff2D position = info_.getPosition();
  if (xres > 0 && yres > 0 && position.x >= 0 && position.y >= 0) {
    TIFFSetField(tiff, TIFFTAG_XPOSITION, float(position.x / xres));
    TIFFSetField(tiff, TIFFTAG_YPOSITION, float(position.y / yres));
  }
  // The canvas tags only for a canvas that holds the file at its position.
  const vigra::Size2D canvas = info_.getCanvasSize();
  if (canvas.x > 0 && canvas.y > 0 && position.x + int(width_) <= canvas.x && position.y + int(height_) <= canvas.y) {
    TIFFSetField(tiff, TIFFTAG_PIXAR_IMAGEFULLWIDTH, std::uint32_t(canvas.x));
    TIFFSetField(tiff, TIFFTAG_PIXAR_IMAGEFULLLENGTH, std::uint32_t(canvas.y));
  }
  const auto& icc = info_.getICCProfile();
  if (icc.size() > 0) TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.data());
  buffer_.assign(std::size_t(std::min(rowsPerStrip_, std::max(height_, 1u))) * lineBytes_, 0);
}

void* TiffStripEncoder::currentScanlineOfBand(unsigned band) {
  return buffer_.data() + std::size_t(rowInStrip_) * lineBytes_ + std::size_t(band) * sampleBytes_;
}

void TiffStripEncoder::nextScanline() {
  ++row_;
  ++rowInStrip_;
  if (rowInStrip_ == rowsPerStrip_ || row_ == height_) writeStrip();
}

void TiffStripEncoder::writeStrip() {
  const std::size_t bytes = std::size_t(rowInStrip_) * lineBytes_;
  rowInStrip_ = 0;
  TIFF* tiff = file_->tiff;
  bool ok = true;
  if (compressed_ && allZero(buffer_.data(), bytes)) {
    auto known = std::find_if(zeroStrips_.begin(), zeroStrips_.end(), [&](const auto& z) { return z.first == bytes; });
    if (known != zeroStrips_.end()) {
      ok = TIFFWriteRawStrip(tiff, strip_, known->second.data(), tmsize_t(known->second.size())) >= 0;
    } else {
      zeroStrips_.emplace_back(bytes, std::vector<unsigned char>());
      file_->capture = &zeroStrips_.back().second;
      ok = TIFFWriteEncodedStrip(tiff, strip_, buffer_.data(), tmsize_t(bytes)) >= 0;
      file_->capture = nullptr;
    }
  } else {
    ok = TIFFWriteEncodedStrip(tiff, strip_, buffer_.data(), tmsize_t(bytes)) >= 0;
  }
  ++strip_;
  if (!ok || file_->failed)
    throw std::runtime_error(std::string("cannot write the TIFF file ") + info_.getFileName());
}

void TiffStripEncoder::close() {
  if (!file_ || !file_->tiff) return;
  TIFF* tiff = file_->tiff;
  file_->tiff = nullptr;
  TIFFClose(tiff);
  bool ok = !file_->failed;
  struct stat st {};
  if (ok && ::fstat(file_->fd, &st) == 0 && std::uint64_t(st.st_size) < file_->end)
    ok = ::ftruncate(file_->fd, off_t(file_->end)) == 0;
  const int fd = file_->fd;
  file_->fd = -1;
  if (::close(fd) != 0) ok = false;
  if (!ok) throw std::runtime_error(std::string("cannot write the TIFF file ") + info_.getFileName());
}

}  // namespace vigra_ext
