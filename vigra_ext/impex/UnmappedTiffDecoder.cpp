#include "vigra_ext/impex/UnmappedTiffDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <tiffio.h>

#include "vigra_ext/impex/CanvasFit.h"
#include "vigra_ext/impex/LargestPicture.h"
#include "vigra_ext/tiff/TiffErrorScope.h"
#include "vigra_ext/tiff/UnmappedTiff.h"

namespace vigra_ext {
namespace {

const char* pixelTypeOf(std::uint16_t bits, std::uint16_t format) {
  if (format == SAMPLEFORMAT_IEEEFP) return bits == 32 ? "FLOAT" : bits == 64 ? "DOUBLE" : nullptr;
  if (format == SAMPLEFORMAT_INT) return bits == 16 ? "INT16" : bits == 32 ? "INT32" : nullptr;
  if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID) return nullptr;
  return bits == 8 ? "UINT8" : bits == 16 ? "UINT16" : bits == 32 ? "UINT32" : nullptr;
}

// The most bytes one stored byte can decode to, for the schemes where the format bounds it;
// 0 where it does not. PackBits repeats one byte at most 128 times for a two-byte run; a
// deflate stream gives at most 258 bytes for two bits; an LZW code of at least 9 bits at most
// 4096 bytes.
double largestExpansion(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE: return 1.0;
    case COMPRESSION_PACKBITS: return 64.0;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032.0;
    case COMPRESSION_LZW: return 4096.0 * 8.0 / 9.0;
    default: return 0.0;
  }
}

// The layer position of the file in pixels, when it has one that is a pixel position at all.
vigra::Diff2D positionInPixels(float xpos, float ypos, float xres, float yres) {
  const double x = std::round(double(xpos * xres)), y = std::round(double(ypos * yres));
  const double most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
  if (!(x >= least && x <= most && y >= least && y <= most)) return vigra::Diff2D();
  return vigra::Diff2D(int(x), int(y));
}

template <class T>
void invertSamples(unsigned char* bytes, std::size_t count, std::size_t step) {
  T* samples = reinterpret_cast<T*>(bytes);
  for (std::size_t i = 0; i < count; i += step) samples[i] = T(std::numeric_limits<T>::max() - samples[i]);
}

}  // namespace

UnmappedTiffDecoder::UnmappedTiffDecoder(const std::string& fileName) : fileName_(fileName) {
  TiffErrorScope errors(fileName);
  try {
    file_ = std::make_unique<UnmappedTiff>(fileName);
  } catch (const std::runtime_error&) {
    if (errors.failed()) throw std::runtime_error(errors.message());
    throw;
  }
  readDirectory();
  errors.check();
}

UnmappedTiffDecoder::~UnmappedTiffDecoder() = default;

void UnmappedTiffDecoder::fail(const std::string& why) const { throw std::runtime_error(fileName_ + ": " + why); }

void UnmappedTiffDecoder::readDirectory() {
  TIFF* tiff = file_->get();
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  if (width == 0 || height == 0) fail("the image has no pixels");
  // Callers size the whole picture from the claim before a row is read.
  if (std::uint64_t(width) * height > kLargestPicturePixels)
    fail("it claims " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, more than the largest picture this program reads (" + std::to_string(kLargestPicturePixels) +
         " pixels)");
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
  // White is the full scale of an unsigned sample; signed and real samples have none to turn about.
  minIsWhite_ = photometric == PHOTOMETRIC_MINISWHITE;
  if (minIsWhite_ && format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID)
    fail("min-is-white TIFF files of signed or real samples cannot be read");

  pixelType_ = type;
  width_ = width;
  height_ = height;
  bands_ = samples;
  extraBands_ = samples - colours;  // also when the extra-samples tag is missing
  separate_ = planar == PLANARCONFIG_SEPARATE && samples > 1;
  sampleBytes_ = bits / 8;
  lineBytes_ = std::size_t(width) * sampleBytes_ * (separate_ ? 1u : samples);
  if (std::uint64_t(TIFFScanlineSize64(tiff)) != lineBytes_) fail("its rows are not of the size its tags give");
  // A tiled file is read a row of tiles at a time, as a strip of the tiles' height.
  tiled_ = TIFFIsTiled(tiff);
  std::uint32_t rows = 0;
  if (tiled_) {
    std::uint32_t tileWidth = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
    if (tileWidth == 0 || rows == 0 || tileWidth % 16 != 0 || rows % 16 != 0)
      fail("its tiles are not of a size TIFF allows");
    tileWidth_ = tileWidth;
    tilesAcross_ = (width + tileWidth - 1) / tileWidth;
    tileLineBytes_ = std::size_t(tileWidth) * sampleBytes_ * (separate_ ? 1u : samples);
    if (std::uint64_t(TIFFTileSize64(tiff)) != tileLineBytes_ * rows)
      fail("its tiles are not of the size its tags give");
  } else {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
  }
  rowsPerStrip_ = std::max(1u, std::min(rows, height));
  if (tiled_ && rows > height) tileRows_ = rows;  // a tile taller than the image is still whole
  stripsPerPlane_ = (height + rowsPerStrip_ - 1) / rowsPerStrip_;
  planes_.assign(separate_ ? samples : 1u, std::vector<unsigned char>());
  checkStripTable(compression);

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
    position_ = positionInPixels(xpos, ypos, xres, yres);
  std::uint32_t fullWidth = 0, fullHeight = 0;
  if (TIFFGetField(tiff, TIFFTAG_PIXAR_IMAGEFULLWIDTH, &fullWidth) &&
      TIFFGetField(tiff, TIFFTAG_PIXAR_IMAGEFULLLENGTH, &fullHeight) &&
      fullWidth <= std::uint32_t(std::numeric_limits<int>::max()) &&
      fullHeight <= std::uint32_t(std::numeric_limits<int>::max()))
    canvas_ = vigra::Size2D(int(fullWidth), int(fullHeight));
}

std::string UnmappedTiffDecoder::rowsText(unsigned strip, std::size_t plane) const {
  const unsigned first = strip * rowsPerStrip_;
  const unsigned last = first + std::min(rowsPerStrip_, height_ - first) - 1;
  std::string text = "rows " + std::to_string(first) + " to " + std::to_string(last);
  if (separate_) text += " of band " + std::to_string(plane);
  return text;
}

// libtiff only warns of a strip table shorter than the image and fills it with zeros; the
// rows would then be read from the file's header or not at all.
// The same for the tile table: every tile of a row of tiles counts as that row's strip.
void UnmappedTiffDecoder::checkStripTable(std::uint16_t compression) const {
  TIFF* tiff = file_->get();
  const unsigned across = tiled_ ? tilesAcross_ : 1u;
  const std::uint64_t strips = std::uint64_t(stripsPerPlane_) * across * planes_.size();
  if ((tiled_ ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff)) != strips)
    fail(std::string("its ") + (tiled_ ? "tile" : "strip") + " table does not cover the image");
  const std::uint64_t fileSize = file_->fileSize();
  const double expansion = largestExpansion(compression);
  for (std::size_t plane = 0; plane < planes_.size(); ++plane)
    for (unsigned strip = 0; strip < stripsPerPlane_; ++strip)
      for (unsigned column = 0; column < across; ++column) {
        const std::uint32_t index = std::uint32_t((plane * stripsPerPlane_ + strip) * across + column);
        const std::uint64_t offset = TIFFGetStrileOffset(tiff, index);
        const std::uint64_t count = TIFFGetStrileByteCount(tiff, index);
        if (offset == 0 || count == 0)
          fail(rowsText(strip, plane) + " have no data: its " + (tiled_ ? "tile" : "strip") +
               " table does not cover the image");
        if (offset > fileSize || count > fileSize - offset)
          fail(rowsText(strip, plane) + " cannot be read: the file ends before them");
        // A tile always holds its whole size, also past the image's edges.
        const std::uint64_t bytes = tiled_ ? std::uint64_t(tileLineBytes_) * tileHeight()
                                           : std::min(rowsPerStrip_, height_ - strip * rowsPerStrip_) * lineBytes_;
        if (expansion > 0 && double(count) * expansion < double(bytes))
          fail(rowsText(strip, plane) + " claim more pixels than the " + std::to_string(count) +
               " bytes stored for them can hold");
      }
}

vigra::Size2D UnmappedTiffDecoder::getCanvasSize() const {
  // As vigra's codec has it: none without the tags, nor one that does not hold the image at
  // its position.
  const bool fits = position_.x >= 0 && position_.y >= 0 && canvasHolds(canvas_, position_, width_, height_);
  return fits ? canvas_ : vigra::Size2D();
}

void UnmappedTiffDecoder::invertColours(std::size_t plane, std::size_t bytes) {
  // The first sample of a pixel is its grey; extra samples (alpha) keep their sense.
  if (separate_ && plane > 0) return;
  unsigned char* data = planes_[plane].data();
  const std::size_t count = bytes / sampleBytes_, step = separate_ ? 1u : bands_;
  switch (sampleBytes_) {
    case 1: invertSamples<std::uint8_t>(data, count, step); break;
    case 2: invertSamples<std::uint16_t>(data, count, step); break;
    case 4: invertSamples<std::uint32_t>(data, count, step); break;
    default: break;
  }
}

void UnmappedTiffDecoder::readStrip(unsigned strip) {
  const unsigned first = strip * rowsPerStrip_;
  const std::size_t bytes = std::size_t(std::min(rowsPerStrip_, height_ - first)) * lineBytes_;
  TiffErrorScope errors(fileName_);
  for (std::size_t plane = 0; plane < planes_.size(); ++plane) {
    std::vector<unsigned char>& buffer = planes_[plane];
    buffer.resize(bytes);
    const bool read = tiled_ ? readTileRow(strip, plane, buffer)
                             : TIFFReadEncodedStrip(file_->get(), tstrip_t(plane * stripsPerPlane_ + strip),
                                                    buffer.data(), tmsize_t(bytes)) == tmsize_t(bytes);
    if (!read || errors.failed()) {
      stripFirst_ = -1;
      if (errors.failed()) throw std::runtime_error(errors.message());
      fail(rowsText(strip, plane) + " cannot be read: the file ends before them");
    }
    if (minIsWhite_) invertColours(plane, bytes);
  }
  stripFirst_ = first;
}

// Each tile of the row decoded whole, and the part of it inside the image copied into the
// rows of the band.
bool UnmappedTiffDecoder::readTileRow(unsigned strip, std::size_t plane, std::vector<unsigned char>& rows) {
  const unsigned first = strip * rowsPerStrip_;
  const unsigned count = std::min(rowsPerStrip_, height_ - first);
  const std::size_t tileBytes = tileLineBytes_ * tileHeight();
  tile_.resize(tileBytes);
  const std::size_t pixelBytes = tileLineBytes_ / tileWidth_;
  for (unsigned column = 0; column < tilesAcross_; ++column) {
    const ttile_t index = ttile_t((plane * stripsPerPlane_ + strip) * tilesAcross_ + column);
    if (TIFFReadEncodedTile(file_->get(), index, tile_.data(), tmsize_t(tileBytes)) != tmsize_t(tileBytes)) return false;
    const unsigned x0 = column * tileWidth_;
    const std::size_t span = std::size_t(std::min(tileWidth_, width_ - x0)) * pixelBytes;
    for (unsigned y = 0; y < count; ++y)
      std::memcpy(rows.data() + std::size_t(y) * lineBytes_ + std::size_t(x0) * pixelBytes,
                  tile_.data() + std::size_t(y) * tileLineBytes_, span);
  }
  return true;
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
