// A TIFF file written strip by strip with the tags, strip layout and bytes of vigra's own TIFF
// encoder, for the exports that place images on a larger empty canvas. Two things differ, both
// invisible to a reader: blocks of zeros that would extend the file are left as holes (no disk
// writes, no page cache), and a compressed strip that is all zeros is encoded once and its
// bytes reused. Only the settings it writes exactly as vigra does are taken (see accepts);
// anything else is left to vigra's encoder.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <vigra/imageinfo.hxx>

namespace vigra_ext {

class TiffStripEncoder {
 public:
  // True for a TIFF export of no compression or LZW (vigra's default) at a position that is
  // not negative.
  static bool accepts(const vigra::ImageExportInfo& info);

  // Creates (truncates) the file; std::runtime_error when it cannot.
  explicit TiffStripEncoder(const vigra::ImageExportInfo& info);
  ~TiffStripEncoder();
  TiffStripEncoder(const TiffStripEncoder&) = delete;
  TiffStripEncoder& operator=(const TiffStripEncoder&) = delete;

  // The part of vigra's Encoder interface the placed exports use.
  std::string getFileType() const { return "TIFF"; }
  void setWidth(unsigned width) { width_ = width; }
  void setHeight(unsigned height) { height_ = height; }
  void setNumBands(unsigned bands) { bands_ = bands; }
  void setPixelType(const std::string& type) { pixelType_ = type; }
  void finalizeSettings();
  unsigned getOffset() const { return bands_; }
  void* currentScanlineOfBand(unsigned band);
  void nextScanline();
  void close();

 private:
  struct File;
  void writeStrip();

  vigra::ImageExportInfo info_;
  std::unique_ptr<File> file_;
  unsigned width_ = 0, height_ = 0, bands_ = 0;
  std::string pixelType_ = "UINT8";
  std::size_t sampleBytes_ = 1, lineBytes_ = 0;
  unsigned rowsPerStrip_ = 1, row_ = 0, strip_ = 0, rowInStrip_ = 0;
  bool compressed_ = false;
  std::vector<unsigned char> buffer_;
  // The encoded bytes of an all-zero strip, by its raw size.
  std::vector<std::pair<std::size_t, std::vector<unsigned char>>> zeroStrips_;
};

}  // namespace vigra_ext
