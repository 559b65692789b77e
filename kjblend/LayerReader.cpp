#include "kjblend/LayerReader.h"

#include <vigra/codec.hxx>
#include <vigra/numerictraits.hxx>

#include <tiffio.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kjblend {
namespace {

// One scanline: where each band's first sample is, and the step between pixels.
struct Scanline {
  const void* band[4] = {};
  std::size_t stride = 1;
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
    return s;
  }
  void finish() { decoder_->close(); }

 private:
  std::unique_ptr<vigra::Decoder> decoder_;
};

// Scanlines of a striped TIFF with interleaved samples, read strip by strip through libtiff
// with the file not mapped: a mapped full-size layer would count in full against the
// process's memory while it is read. Anything else is left to vigra's decoder.
class TiffRows {
 public:
  // Null when the file is not of the plain kind read here.
  static std::unique_ptr<TiffRows> open(const vigra::ImageImportInfo& info) {
    if (std::string(info.getFileType()) != "TIFF") return nullptr;
    TIFF* tiff = TIFFOpen(info.getFileName(), "rm");
    if (!tiff) return nullptr;
    std::unique_ptr<TiffRows> rows(new TiffRows(tiff));
    if (!rows->plain(info)) return nullptr;
    return rows;
  }
  ~TiffRows() { TIFFClose(tiff_); }
  TiffRows(const TiffRows&) = delete;
  TiffRows& operator=(const TiffRows&) = delete;

  Scanline next() {
    if (y_ == stripEnd_) readStrip();
    const unsigned char* row = buffer_.data() + std::size_t(y_ - stripStart_) * lineBytes_;
    ++y_;
    Scanline s;
    for (int b = 0; b < samples_ && b < 4; ++b) s.band[b] = row + std::size_t(b) * sampleBytes_;
    s.stride = std::size_t(samples_);
    return s;
  }
  void finish() {}

 private:
  explicit TiffRows(TIFF* tiff) : tiff_(tiff) {}

  bool plain(const vigra::ImageImportInfo& info) {
    std::uint16_t planar = 0, bits = 0, format = SAMPLEFORMAT_UINT, photometric = 0, samples = 0;
    std::uint32_t width = 0, height = 0;
    if (info.getImageIndex() != 0 && !TIFFSetDirectory(tiff_, tdir_t(info.getImageIndex()))) return false;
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
    buffer_.resize(std::size_t(rowsPerStrip_) * lineBytes_);
    height_ = int(height);
    return true;
  }

  void readStrip() {
    const tstrip_t strip = TIFFComputeStrip(tiff_, std::uint32_t(y_), 0);
    stripStart_ = y_;
    stripEnd_ = std::min(height_, y_ + rowsPerStrip_);
    const tmsize_t want = tmsize_t(std::size_t(stripEnd_ - stripStart_) * lineBytes_);
    if (TIFFReadEncodedStrip(tiff_, strip, buffer_.data(), want) != want)
      throw std::runtime_error("cannot read strip " + std::to_string(strip) + " of the layer");
  }

  TIFF* tiff_;
  std::vector<unsigned char> buffer_;
  std::size_t lineBytes_ = 0, sampleBytes_ = 0;
  int samples_ = 0, rowsPerStrip_ = 0, height_ = 0;
  int y_ = 0, stripStart_ = 0, stripEnd_ = 0;
};

template <class Src, class T, class Rows>
void readRows(Rows& rows, const vigra::ImageImportInfo& info, vigra::Diff2D offset, CroppedLayer<T>& layer) {
  using Cast = vigra::detail::RequiresExplicitCast<T>;
  using Pixel = typename CroppedLayer<T>::Pixel;
  const int width = info.width(), height = info.height();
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
    const auto covered = [&](int x) { return !alpha || Cast::cast(alpha[std::size_t(x) * stride]) > T(0); };
    int x0 = 0, x1 = width;
    if (alpha) {
      while (x0 < width && !covered(x0)) ++x0;
      while (x1 > x0 && !covered(x1 - 1)) --x1;
    }
    auto& row = layer.appendRow(offset.x + x0, offset.x + x1);
    for (int x = x0; x < x1; ++x) {
      const std::size_t i = std::size_t(x) * stride;
      Pixel& p = row.pixels[x - x0];
      if (colours == 3) p = Pixel(Cast::cast(band[0][i]), Cast::cast(band[1][i]), Cast::cast(band[2][i]));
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
