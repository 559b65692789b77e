// A TIFF decoder for vigra's import that reads the file instead of mapping it (UnmappedTiff), so
// that a file cut short gives libtiff's read error, thrown as an exception that names the file.
// A file is refused by name before anything of the size it claims is allocated: more pixels
// than the program reads, or strips that do not cover the image or cannot hold its rows.
// Min-is-white grey samples are delivered as the toolkit shows them, white high.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vigra/codec.hxx>

namespace vigra_ext {

class UnmappedTiff;

class UnmappedTiffDecoder : public vigra::Decoder {
 public:
  // Opens the file and reads its first directory; std::runtime_error naming the file when it
  // is no TIFF this decoder reads (palette, 1-bit and the like are refused by name) or its
  // claims do not fit the file. Strips and tiles are both read.
  explicit UnmappedTiffDecoder(const std::string& fileName);
  ~UnmappedTiffDecoder() override;
  UnmappedTiffDecoder(const UnmappedTiffDecoder&) = delete;
  UnmappedTiffDecoder& operator=(const UnmappedTiffDecoder&) = delete;

  void init(const std::string&) override {}  // the constructor opens the file
  void close() override {}
  void abort() override {}

  std::string getFileType() const override { return "TIFF"; }
  std::string getPixelType() const override { return pixelType_; }
  unsigned int getWidth() const override { return width_; }
  unsigned int getHeight() const override { return height_; }
  unsigned int getNumBands() const override { return bands_; }
  unsigned int getNumExtraBands() const override { return extraBands_; }
  vigra::Diff2D getPosition() const override { return position_; }
  float getXResolution() const override { return xResolution_; }
  float getYResolution() const override { return yResolution_; }
  vigra::Size2D getCanvasSize() const override;

  unsigned int getOffset() const override { return separate_ ? 1u : bands_; }
  const void* currentScanlineOfBand(unsigned int band) const override;
  // Throws std::runtime_error naming the file when the rows cannot be read.
  void nextScanline() override;

 private:
  void readDirectory();
  void checkStripTable(std::uint16_t compression) const;
  void readStrip(unsigned strip);
  bool readTileRow(unsigned strip, std::size_t plane, std::vector<unsigned char>& rows);
  unsigned tileHeight() const { return tileRows_ ? tileRows_ : rowsPerStrip_; }
  void invertColours(std::size_t plane, std::size_t bytes);
  std::string rowsText(unsigned strip, std::size_t plane) const;
  [[noreturn]] void fail(const std::string& why) const;

  std::string fileName_;
  std::unique_ptr<UnmappedTiff> file_;
  std::string pixelType_;
  unsigned width_ = 0, height_ = 0, bands_ = 0, extraBands_ = 0;
  vigra::Diff2D position_;
  vigra::Size2D canvas_;
  float xResolution_ = 0, yResolution_ = 0;
  bool separate_ = false;       // one plane per band
  bool minIsWhite_ = false;     // grey samples stored with 0 as white
  std::size_t sampleBytes_ = 1;
  std::size_t lineBytes_ = 0;   // of one plane's row
  unsigned rowsPerStrip_ = 1, stripsPerPlane_ = 1;
  long long row_ = -1;          // the current row; -1 before the first nextScanline
  long long stripFirst_ = -1;   // the first row of the strip in the buffers
  std::vector<std::vector<unsigned char>> planes_;  // one buffer, or one per band
  bool tiled_ = false;          // a "strip" is then a row of tiles
  unsigned tileWidth_ = 0, tilesAcross_ = 0;
  unsigned tileRows_ = 0;       // a tile's height where it exceeds the image's; else rowsPerStrip_
  std::size_t tileLineBytes_ = 0;  // of one row of one tile's plane
  std::vector<unsigned char> tile_;
};

}  // namespace vigra_ext
