#include "kjblend/LayerReader.h"

#include "kjblend/ScratchBuffer.h"

#include <vigra/codec.hxx>
#include <vigra/numerictraits.hxx>

#include <tiffio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace kjblend {
namespace {

// One scanline: where each band's first sample is, and the step between pixels. Pixels
// outside [x0, x1) are known to be empty (zero samples, zero alpha) and are not to be read.
struct Scanline {
  const void* band[4] = {};
  std::size_t stride = 1;
  int x0 = 0, x1 = 0;
};

// Scanlines from vigra's decoder: every format vigra reads.
class DecoderRows {
 public:
  explicit DecoderRows(const vigra::ImageImportInfo& info)
      : decoder_(vigra::getDecoder(info.getFileName(), info.getFileType(), info.getImageIndex())) {}
  Scanline next() {
    decoder_->nextScanline();
    Scanline s;
    for (unsigned b = 0; b < decoder_->getNumBands() && b < 4; ++b) s.band[b] = decoder_->currentScanlineOfBand(b);
    s.stride = decoder_->getOffset();
    s.x1 = int(decoder_->getWidth());
    return s;
  }
  void finish() { decoder_->close(); }

 private:
  std::unique_ptr<vigra::Decoder> decoder_;
};

// Scanlines of a striped TIFF with interleaved samples, read strip by strip through libtiff
// with the file not mapped: a mapped full-size layer would count in full against the
// process's memory while it is read. An uncompressed layer with alpha is read row by row from
// its data only: the holes of a sparse file (the empty canvas, written as nothing) are zeros,
// that is uncovered pixels, and reading them would only fill the page cache with zeros.
// Anything else is left to vigra's decoder.
class TiffRows {
 public:
  // Null when the file is not of the plain kind read here. Throws when its tags do not hold the
  // samples vigra's decoder would read: neither reader may be given it.
  static std::unique_ptr<TiffRows> open(const vigra::ImageImportInfo& info) {
    if (std::string(info.getFileType()) != "TIFF") return nullptr;
    TIFF* tiff = TIFFOpen(info.getFileName(), "rm");
    if (!tiff) return nullptr;
    std::unique_ptr<TiffRows> rows(new TiffRows(tiff));
    if (info.getImageIndex() != 0 && !TIFFSetDirectory(tiff, tdir_t(info.getImageIndex()))) return nullptr;
    rows->checkSampleWidth(info);
    if (!rows->plain(info)) return nullptr;
    return rows;
  }
  ~TiffRows() { TIFFClose(tiff_); }
  TiffRows(const TiffRows&) = delete;
  TiffRows& operator=(const TiffRows&) = delete;

  Scanline next() {
    Scanline s;
    s.x1 = width_;
    const unsigned char* row = nullptr;
    if (sparse_) {
      row = buffer_;
      readDataOf(y_, s);
    } else {
      if (y_ == stripEnd_) readStrip();
      row = buffer_ + std::size_t(y_ - stripStart_) * lineBytes_;
    }
    ++y_;
    for (int b = 0; b < samples_ && b < 4; ++b) s.band[b] = row + std::size_t(b) * sampleBytes_;
    s.stride = std::size_t(samples_);
    return s;
  }
  void finish() {}

 private:
  explicit TiffRows(TIFF* tiff) : tiff_(tiff) {}

  // libtiff sizes the rows by BitsPerSample, the decoder by the sample type it reports; where they
  // differ (the tag left out reads as 1 bit, the type as bytes), the rows would be read past
  // their end.
  void checkSampleWidth(const vigra::ImageImportInfo& info) const {
    std::uint16_t bits = 1;
    const bool tagged = TIFFGetField(tiff_, TIFFTAG_BITSPERSAMPLE, &bits) == 1;
    if (!tagged) TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
    const std::string type = info.getPixelType();
    const unsigned typeBits = type == "UINT8" || type == "INT8"                     ? 8
                              : type == "INT16" || type == "UINT16"                 ? 16
                              : type == "INT32" || type == "UINT32" || type == "FLOAT" ? 32
                              : type == "DOUBLE"                                    ? 64
                                                                                    : 0;
    if (bits != typeBits)
      throw std::runtime_error("it does not read as it claims: " +
                               (tagged ? "its BitsPerSample gives " : std::string("it has no BitsPerSample tag, which gives ")) +
                               std::to_string(bits) + "-bit samples, and it is decoded as " + type + " samples");
  }

  bool plain(const vigra::ImageImportInfo& info) {
    std::uint16_t planar = 0, bits = 0, format = SAMPLEFORMAT_UINT, photometric = 0, samples = 0;
    std::uint32_t width = 0, height = 0;
    if (TIFFIsTiled(tiff_)) return false;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (!TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
    if (!TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height)) return false;
    if (planar != PLANARCONFIG_CONTIG) return false;
    if (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_RGB) return false;
    if (int(width) != info.width() || int(height) != info.height() || int(samples) != info.numBands()) return false;
    if (samples < 1 || samples > 4) return false;
    // The sample type must be the one vigra reports, which the conversions are chosen by.
    const char* type = format == SAMPLEFORMAT_IEEEFP ? (bits == 32 ? "FLOAT" : bits == 64 ? "DOUBLE" : "")
                       : format == SAMPLEFORMAT_INT  ? (bits == 16 ? "INT16" : bits == 32 ? "INT32" : "")
                       : format == SAMPLEFORMAT_UINT ? (bits == 8    ? "UINT8"
                                                        : bits == 16 ? "UINT16"
                                                        : bits == 32 ? "UINT32"
                                                                     : "")
                                                     : "";
    if (std::string(type).empty() || std::string(type) != info.getPixelType()) return false;
    samples_ = samples;
    sampleBytes_ = bits / 8;
    lineBytes_ = std::size_t(width) * samples * sampleBytes_;
    if (TIFFScanlineSize64(tiff_) != std::uint64_t(lineBytes_)) return false;
    std::uint32_t rowsPerStrip = height;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip_ = int(std::min(rowsPerStrip, height));
    if (rowsPerStrip_ < 1) return false;
    const std::size_t stripBytes = std::size_t(rowsPerStrip_) * lineBytes_;
    buffer_ = strip_.getUnconstructed(stripBytes);
    // Zeroed once as a whole, as the estimate of the blend's memory counts it.
    std::memset(buffer_, 0, stripBytes);
    height_ = int(height);
    width_ = int(width);
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
    const bool alphaLast = info.numExtraBands() == 1;
    if (compression == COMPRESSION_NONE && alphaLast && (bits == 8 || !TIFFIsByteSwapped(tiff_))) findData();
    return true;
  }

  // Where the rows lie in the file and which parts of it hold data. Leaves the layer to the
  // strip reads when the strips are not plain runs of rows.
  void findData() {
    std::uint64_t* offsets = nullptr;
    std::uint64_t* counts = nullptr;
    if (!TIFFGetField(tiff_, TIFFTAG_STRIPOFFSETS, &offsets) || !TIFFGetField(tiff_, TIFFTAG_STRIPBYTECOUNTS, &counts))
      return;
    const tstrip_t strips = TIFFNumberOfStrips(tiff_);
    if (strips != tstrip_t((height_ + rowsPerStrip_ - 1) / rowsPerStrip_)) return;
    for (tstrip_t i = 0; i < strips; ++i) {
      const int rows = std::min(rowsPerStrip_, height_ - int(i) * rowsPerStrip_);
      if (counts[i] < std::uint64_t(rows) * lineBytes_) return;
    }
    // A file cut short is left to the strip reads, which report it; its missing end is no hole.
    fd_ = TIFFFileno(tiff_);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return;
    for (tstrip_t i = 0; i < strips; ++i)
      if (offsets[i] + counts[i] > std::uint64_t(st.st_size)) return;
    stripOffsets_.assign(offsets, offsets + strips);
    off_t at = 0;
    for (;;) {
      const off_t data = ::lseek(fd_, at, SEEK_DATA);
      if (data < 0) break;  // no more data, or no way to tell: then the rest is data
      const off_t hole = ::lseek(fd_, data, SEEK_HOLE);
      if (hole <= data) {
        extents_.push_back({data, std::numeric_limits<off_t>::max()});
        break;
      }
      extents_.push_back({data, hole});
      at = hole;
    }
    if (extents_.empty() && errno != ENXIO) extents_.push_back({0, std::numeric_limits<off_t>::max()});
    sparse_ = true;
  }

  // Reads the part of row y that may hold data into the buffer and narrows s to it.
  void readDataOf(int y, Scanline& s) {
    const int strip = y / rowsPerStrip_;
    const off_t start = off_t(stripOffsets_[std::size_t(strip)] + std::uint64_t(y - strip * rowsPerStrip_) * lineBytes_);
    const off_t end = start + off_t(lineBytes_);
    // The first extent that ends after the row's start.
    auto e = std::upper_bound(extents_.begin(), extents_.end(), start,
                              [](off_t v, const std::pair<off_t, off_t>& x) { return v < x.second; });
    off_t first = end, last = start;
    for (; e != extents_.end() && e->first < end; ++e) {
      first = std::min(first, std::max(e->first, start));
      last = std::max(last, std::min(e->second, end));
    }
    if (first >= last) {
      s.x0 = s.x1 = 0;
      return;
    }
    const std::size_t pixelBytes = std::size_t(samples_) * sampleBytes_;
    s.x0 = int(std::size_t(first - start) / pixelBytes);
    s.x1 = int(std::min<std::size_t>((std::size_t(last - start) + pixelBytes - 1) / pixelBytes, std::size_t(width_)));
    const std::size_t from = std::size_t(s.x0) * pixelBytes, bytes = std::size_t(s.x1 - s.x0) * pixelBytes;
    std::size_t done = 0;
    while (done < bytes) {
      const ssize_t n = ::pread(fd_, buffer_ + from + done, bytes - done, start + off_t(from + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("cannot read row " + std::to_string(y) + " of the layer");
      done += std::size_t(n);
    }
  }

  void readStrip() {
    const tstrip_t strip = TIFFComputeStrip(tiff_, std::uint32_t(y_), 0);
    stripStart_ = y_;
    stripEnd_ = std::min(height_, y_ + rowsPerStrip_);
    const tmsize_t want = tmsize_t(std::size_t(stripEnd_ - stripStart_) * lineBytes_);
    if (TIFFReadEncodedStrip(tiff_, strip, buffer_, want) != want)
      throw std::runtime_error("cannot read strip " + std::to_string(strip) + " of the layer");
  }

  TIFF* tiff_;
  // A strip of a wide layer is megabytes: not from the heap, which would keep it in the reading
  // thread's arena after the read, while the output is written.
  ScratchBuffer<unsigned char> strip_;
  unsigned char* buffer_ = nullptr;
  std::size_t lineBytes_ = 0, sampleBytes_ = 0;
  int samples_ = 0, rowsPerStrip_ = 0, height_ = 0, width_ = 0;
  // Row by row reading: the strips' places and the file's data extents, in order.
  bool sparse_ = false;
  int fd_ = -1;
  std::vector<std::uint64_t> stripOffsets_;
  std::vector<std::pair<off_t, off_t>> extents_;
  int y_ = 0, stripStart_ = 0, stripEnd_ = 0;
};

// The largest real sample a blend takes. The pyramid's sums of samples this large stay far
// inside the range of a float; no photo's light comes near it.
constexpr double kLargestSample = 1e30;

template <class Src, class T, class Rows>
void readRows(Rows& rows, const vigra::ImageImportInfo& info, vigra::Diff2D offset, CroppedLayer<T>& layer) {
  using Cast = vigra::detail::RequiresExplicitCast<T>;
  using Pixel = typename CroppedLayer<T>::Pixel;
  const int height = info.height();
  const int extra = info.numExtraBands();
  const int colours = info.numBands() - extra;
  if (extra > 1) throw std::runtime_error("the layer has " + std::to_string(extra) + " alpha bands");
  layer.clear(offset.y);
  for (int y = 0; y < height; ++y) {
    const Scanline line = rows.next();
    const Src* band[3];
    for (int b = 0; b < colours; ++b) band[b] = static_cast<const Src*>(line.band[b]);
    const Src* alpha = extra ? static_cast<const Src*>(line.band[colours]) : nullptr;
    const std::size_t stride = line.stride;
    // A pixel with a real sample that is no number, or one too large to blend, has nothing the
    // blend can take: it is left uncovered, so that nothing of it reaches its neighbours.
    const auto numbers = [&](std::size_t i) {
      if constexpr (std::is_floating_point<Src>::value) {
        for (int b = 0; b < colours; ++b)
          if (!(std::fabs(double(band[b][i])) <= kLargestSample)) return false;
      }
      (void)i;
      return true;
    };
    const auto covered = [&](int x) {
      const std::size_t i = std::size_t(x) * stride;
      return (!alpha || Cast::cast(alpha[i]) > T(0)) && numbers(i);
    };
    // Only [line.x0, line.x1) may hold pixels: a row the file leaves empty costs nothing.
    int x0 = line.x0, x1 = line.x1;
    if (alpha) {
      while (x0 < x1 && !covered(x0)) ++x0;
      while (x1 > x0 && !covered(x1 - 1)) --x1;
    }
    auto& row = layer.appendRow(offset.x + x0, offset.x + x1);
    for (int x = x0; x < x1; ++x) {
      const std::size_t i = std::size_t(x) * stride;
      Pixel& p = row.pixels[x - x0];
      if (!numbers(i)) p = Pixel(T(0));
      else if (colours == 3) p = Pixel(Cast::cast(band[0][i]), Cast::cast(band[1][i]), Cast::cast(band[2][i]));
      else p = Pixel(Cast::cast(band[0][i]));
      row.cover[x - x0] = covered(x) ? 1 : 0;
    }
  }
  rows.finish();
}

template <class T, class Rows>
void readAs(Rows& rows, const vigra::ImageImportInfo& info, vigra::Diff2D offset, CroppedLayer<T>& layer) {
  const std::string type = info.getPixelType();
  if (type == "UINT8") readRows<vigra::UInt8>(rows, info, offset, layer);
  else if (type == "INT16") readRows<vigra::Int16>(rows, info, offset, layer);
  else if (type == "UINT16") readRows<vigra::UInt16>(rows, info, offset, layer);
  else if (type == "INT32") readRows<vigra::Int32>(rows, info, offset, layer);
  else if (type == "UINT32") readRows<vigra::UInt32>(rows, info, offset, layer);
  else if (type == "FLOAT") readRows<float>(rows, info, offset, layer);
  else if (type == "DOUBLE") readRows<double>(rows, info, offset, layer);
  else throw std::runtime_error("the layer has the unsupported pixel type " + type);
}

}  // namespace

template <class T>
void readCroppedLayer(const vigra::ImageImportInfo& info, vigra::Diff2D offset, CroppedLayer<T>& layer) {
  const int colours = info.numBands() - info.numExtraBands();
  if (colours != 3 && colours != 1)
    throw std::runtime_error("the layer has " + std::to_string(colours) + " colour bands");
  if (std::unique_ptr<TiffRows> tiff = TiffRows::open(info)) {
    readAs(*tiff, info, offset, layer);
    return;
  }
  DecoderRows decoded(info);
  readAs(decoded, info, offset, layer);
}

template void readCroppedLayer<vigra::UInt8>(const vigra::ImageImportInfo&, vigra::Diff2D, CroppedLayer<vigra::UInt8>&);
template void readCroppedLayer<vigra::UInt16>(const vigra::ImageImportInfo&, vigra::Diff2D, CroppedLayer<vigra::UInt16>&);
template void readCroppedLayer<float>(const vigra::ImageImportInfo&, vigra::Diff2D, CroppedLayer<float>&);

}  // namespace kjblend
