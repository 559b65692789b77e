#include "vigra_ext/impex/TiffStripEncoder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <vigra/error.hxx>

#include "platform/processors.h"
#include "vigra_ext/impex/CanvasFit.h"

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

// True when a file of these rows cannot be a classic TIFF, whose offsets end at 4 GiB. Its
// samples, the strips' offsets and byte counts and the directory's other values (extraBytes: a
// colour profile) must all lie below that; compressed strips are counted at their raw size,
// which they may exceed only by a little.
bool needsBigTiff(std::uint64_t lineBytes, std::uint64_t height, std::uint64_t rowsPerStrip, std::uint64_t extraBytes) {
  const std::uint64_t strips = rowsPerStrip > 0 ? (height + rowsPerStrip - 1) / rowsPerStrip : height;
  const std::uint64_t directory = 64 * 1024;
  return lineBytes * height + strips * 8 + extraBytes + directory > (std::uint64_t(1) << 32);
}

}  // namespace

// The file behind libtiff: writes of zeros past everything written so far are skipped (a hole
// reads back as zeros), and the file is extended to its full length when it is closed.
// Without a descriptor it is a sink that keeps only what it captures.
struct TiffStripEncoder::File {
  int fd = -1;
  TIFF* tiff = nullptr;
  std::uint64_t pos = 0, end = 0, written = 0;  // written: the end of the last bytes on disk
  std::vector<unsigned char>* capture = nullptr;  // receives the bytes of the strip being written
  bool knownZero = false;  // the bytes being written are zeros, whatever the buffer holds
  bool failed = false;
  int error = 0;  // the system's reason of the first failed write, 0 when it gave none

  static tmsize_t read(thandle_t h, void* buf, tmsize_t size) {
    File& f = *static_cast<File*>(h);
    unsigned char* out = static_cast<unsigned char*>(buf);
    tmsize_t done = 0;
    while (f.fd >= 0 && done < size) {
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
    if (f.knownZero) {
      if (f.pos < f.written) {  // never over bytes already on disk
        f.failed = true;
        return 0;
      }
      f.pos += std::uint64_t(size);
      f.end = std::max(f.end, f.pos);
      return size;
    }
    std::size_t done = 0;
    while (f.fd >= 0 && done < std::size_t(size)) {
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
            if (!f.error) f.error = n < 0 ? errno : ENOSPC;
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
  // A file that cannot be created is a precondition failure, as with vigra's encoder, but with
  // the system's reason.
  vigra_precondition(file_->fd >= 0, std::string("Unable to open file '") + name + "': " + std::strerror(errno));
  openTiff("w");
}

void TiffStripEncoder::openTiff(const char* mode) {
  const char* name = info_.getFileName();
  file_->tiff = TIFFClientOpen(name, mode, file_.get(), &File::read, &File::write, &File::seek, &File::closeFile,
                               &File::size, &File::map, &File::unmap);
  if (!file_->tiff) {
    // Its header could not be written (a full disk): no empty file is left for a reader.
    const std::string reason = file_->error ? std::string(": ") + std::strerror(file_->error) : std::string(".");
    const int err = file_->error ? file_->error : errno;
    ::unlink(name);  // fails for a name that is no link of its own (/proc/self/fd/N): the reason stays
    errno = err;
    vigra_precondition(false, std::string("Unable to open file '") + name + "'" + reason);
  }
}

TiffStripEncoder::~TiffStripEncoder() {
  // A failed export leaves a batch under way: it must not outlive the file and the buffers.
  if (inFlight_.valid()) inFlight_.wait();
}

void TiffStripEncoder::setStructure(TIFF* tiff) const {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width_);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height_);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip_);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(bands_));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits_);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, format_);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compressed_ ? COMPRESSION_LZW : COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, bands_ < 3 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  if (bands_ == 2 || bands_ == 4) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
}

void TiffStripEncoder::finalizeSettings() {
  SampleType sample{};
  if (!sampleType(pixelType_, sample)) throw std::runtime_error("TIFF: unsupported pixel type " + pixelType_);
  if (bands_ < 1 || bands_ > 4) throw std::runtime_error("TIFF: unsupported number of bands");
  TIFF* tiff = file_->tiff;
  bits_ = sample.bits;
  format_ = sample.format;
  sampleBytes_ = sample.bits / 8;
  lineBytes_ = std::size_t(width_) * bands_ * sampleBytes_;
  compressed_ = std::string(info_.getCompression()) != "NONE";
  // About a mebibyte of samples per strip, as vigra's encoder asks.
  rowsPerStrip_ = TIFFDefaultStripSize(tiff, width_ > 0 ? 1048576u / (width_ * bands_) : 0u);
  const auto& icc = info_.getICCProfile();
  if (needsBigTiff(lineBytes_, height_, rowsPerStrip_, icc.size())) {
    // Only the header is written yet: the file starts again in the large format.
    TIFFCleanup(tiff);
    file_->tiff = nullptr;
    file_->pos = file_->end = file_->written = 0;
    if (::ftruncate(file_->fd, 0) != 0) throw std::runtime_error(writeFailure());
    openTiff("w8");
    tiff = file_->tiff;
  }
  setStructure(tiff);
  TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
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
  if (canvasHolds(canvas, position, width_, height_)) {
    TIFFSetField(tiff, TIFFTAG_PIXAR_IMAGEFULLWIDTH, std::uint32_t(canvas.x));
    TIFFSetField(tiff, TIFFTAG_PIXAR_IMAGEFULLLENGTH, std::uint32_t(canvas.y));
  }
  if (icc.size() > 0) TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.data());
  // Compressed strips are encoded a batch at a time, one per processor.
  batchStrips_ = compressed_ ? unsigned(std::max(1, platform::processorCount())) : 1u;
  const std::size_t rows = std::min<std::size_t>(std::size_t(rowsPerStrip_) * batchStrips_, std::max(height_, 1u));
  for (Batch& batch : batches_) {
    batch.buffer.assign(rows * lineBytes_, 0);
    batch.emptyRows.assign(rows, 0);
    if (!compressed_) break;
  }
}

void* TiffStripEncoder::currentScanlineOfBand(unsigned band) {
  return batches_[current_].buffer.data() + std::size_t(batchRows_) * lineBytes_ + std::size_t(band) * sampleBytes_;
}

void TiffStripEncoder::emptyScanline() {
  batches_[current_].emptyRows[batchRows_] = 1;
  nextScanline();
}

void TiffStripEncoder::nextScanline() {
  ++row_;
  ++batchRows_;
  if (batchRows_ == rowsPerStrip_ * batchStrips_ || row_ == height_) submitBatch();
}

void TiffStripEncoder::submitBatch() {
  Batch& batch = batches_[current_];
  batch.rows = batchRows_;
  batch.firstStrip = strip_;
  strip_ += (batchRows_ + rowsPerStrip_ - 1) / rowsPerStrip_;
  batchRows_ = 0;
  if (batches_[1].buffer.empty()) {
    writeBatch(batch);
    return;
  }
  // The file takes the batches in order: the one before is written before this one starts,
  // and the rows go on into the buffer it held.
  waitForBatch();
  inFlight_ = std::async(std::launch::async, [this, &batch] { writeBatch(batch); });
  current_ ^= 1u;
}

void TiffStripEncoder::waitForBatch() {
  if (inFlight_.valid()) inFlight_.get();
}

void TiffStripEncoder::encodeInParallel(const Batch& batch, const std::vector<unsigned>& strips,
                                        std::vector<std::vector<unsigned char>>& encoded) {
  const std::size_t workers = std::min<std::size_t>(strips.size(), batchStrips_);
  while (scratch_.size() < workers) {
    std::unique_ptr<File> sink(new File);
    sink->tiff = TIFFClientOpen("strip encoder", "w", sink.get(), &File::read, &File::write, &File::seek,
                                &File::closeFile, &File::size, &File::map, &File::unmap);
    if (!sink->tiff) throw std::runtime_error("cannot set up the TIFF strip encoder");
    setStructure(sink->tiff);
    scratch_.push_back(std::move(sink));
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&](std::size_t slot) {
    File& sink = *scratch_[slot];
    for (std::size_t i = next++; i < strips.size(); i = next++) {
      const unsigned strip = strips[i];
      const std::size_t first = std::size_t(strip - batch.firstStrip) * rowsPerStrip_;
      const std::size_t rows = std::min<std::size_t>(rowsPerStrip_, batch.rows - first);
      encoded[i].clear();
      sink.capture = &encoded[i];
      if (TIFFWriteEncodedStrip(sink.tiff, strip, const_cast<unsigned char*>(batch.buffer.data()) + first * lineBytes_,
                                tmsize_t(rows * lineBytes_)) < 0)
        failed = true;
      sink.capture = nullptr;
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t slot = 1; slot < workers; ++slot) {
    try {
      threads.emplace_back(work, slot);
    } catch (const std::system_error&) {
      break;  // fewer threads: this one takes the rest
    }
  }
  work(0);
  for (auto& t : threads) t.join();
  if (failed) throw std::runtime_error(std::string("cannot encode the TIFF file ") + info_.getFileName());
}

void TiffStripEncoder::writeBatch(Batch& batch) {
  TIFF* tiff = file_->tiff;
  const unsigned count = (batch.rows + rowsPerStrip_ - 1) / rowsPerStrip_;
  const unsigned strip0 = batch.firstStrip;
  std::vector<char>& emptyRows = batch.emptyRows;
  const auto stripBytes = [&](unsigned k) {
    return std::min<std::size_t>(rowsPerStrip_, batch.rows - std::size_t(k) * rowsPerStrip_) * lineBytes_;
  };
  const auto stripData = [&](unsigned k) { return batch.buffer.data() + std::size_t(k) * rowsPerStrip_ * lineBytes_; };
  // Strips of empty rows only are known to be zeros; elsewhere the empty rows are cleared now.
  std::vector<char> empty(count, 1);
  const auto clearEmptyRows = [&](unsigned k) {
    const std::size_t first = std::size_t(k) * rowsPerStrip_, rows = stripBytes(k) / lineBytes_;
    for (std::size_t r = first; r < first + rows; ++r)
      if (emptyRows[r]) std::memset(batch.buffer.data() + r * lineBytes_, 0, lineBytes_);
  };
  for (unsigned k = 0; k < count; ++k) {
    const std::size_t first = std::size_t(k) * rowsPerStrip_, rows = stripBytes(k) / lineBytes_;
    for (std::size_t r = first; r < first + rows && empty[k]; ++r) empty[k] = emptyRows[r];
    if (!empty[k]) clearEmptyRows(k);
  }
  std::fill(emptyRows.begin(), emptyRows.end(), 0);
  bool ok = true;
  if (!compressed_) {
    // Uncompressed samples in the file's own byte order are the strip's bytes as they stand;
    // the file leaves holes where they are empty.
    for (unsigned k = 0; k < count && ok; ++k) {
      file_->knownZero = empty[k];
      ok = TIFFWriteRawStrip(tiff, strip0 + k, stripData(k), tmsize_t(stripBytes(k))) >= 0;
      file_->knownZero = false;
    }
  } else {
    // Which strips are empty, and which need encoding: the others, and the first empty one of
    // each size.
    std::vector<int> zeroIndex(count, -1);
    std::vector<unsigned> toEncode;
    std::vector<std::size_t> newZeros;
    for (unsigned k = 0; k < count; ++k) {
      const std::size_t bytes = stripBytes(k);
      if (empty[k] || allZero(stripData(k), bytes)) {
        auto known = std::find_if(zeroStrips_.begin(), zeroStrips_.end(), [&](const auto& z) { return z.first == bytes; });
        if (known != zeroStrips_.end()) {
          zeroIndex[k] = int(known - zeroStrips_.begin());
          continue;
        }
        if (std::find(newZeros.begin(), newZeros.end(), bytes) != newZeros.end()) {
          zeroIndex[k] = int(zeroStrips_.size() + std::size_t(std::find(newZeros.begin(), newZeros.end(), bytes) - newZeros.begin()));
          continue;
        }
        zeroIndex[k] = int(zeroStrips_.size() + newZeros.size());
        newZeros.push_back(bytes);
        std::memset(stripData(k), 0, bytes);
      }
      toEncode.push_back(strip0 + k);
    }
    std::vector<std::vector<unsigned char>> encoded(toEncode.size());
    if (!toEncode.empty()) encodeInParallel(batch, toEncode, encoded);
    std::size_t e = 0;
    for (unsigned k = 0; k < count && ok; ++k) {
      const bool encodedHere = e < toEncode.size() && toEncode[e] == strip0 + k;
      if (encodedHere && zeroIndex[k] >= int(zeroStrips_.size())) zeroStrips_.emplace_back(stripBytes(k), encoded[e]);
      const std::vector<unsigned char>& bytes = encodedHere ? encoded[e] : zeroStrips_[std::size_t(zeroIndex[k])].second;
      if (encodedHere) ++e;
      ok = TIFFWriteRawStrip(tiff, strip0 + k, const_cast<unsigned char*>(bytes.data()), tmsize_t(bytes.size())) >= 0;
    }
  }
  if (!ok || file_->failed) throw std::runtime_error(writeFailure());
}

std::string TiffStripEncoder::writeFailure() const {
  std::string text = std::string("cannot write the TIFF file ") + info_.getFileName();
  if (file_ && file_->error) text += std::string(": ") + std::strerror(file_->error);
  return text;
}

void TiffStripEncoder::close() {
  if (!file_ || !file_->tiff) return;
  waitForBatch();
  TIFF* tiff = file_->tiff;
  file_->tiff = nullptr;
  TIFFClose(tiff);
  bool ok = !file_->failed;
  struct stat st {};
  if (ok && ::fstat(file_->fd, &st) == 0 && std::uint64_t(st.st_size) < file_->end) {
    ok = ::ftruncate(file_->fd, off_t(file_->end)) == 0;
    if (!ok && !file_->error) file_->error = errno;
  }
  const int fd = file_->fd;
  file_->fd = -1;
  if (::close(fd) != 0) {
    ok = false;
    if (!file_->error) file_->error = errno;
  }
  if (!ok) throw std::runtime_error(writeFailure());
}

}  // namespace vigra_ext
