// A TIFF file written strip by strip with the tags, strip layout and bytes of vigra's own TIFF
// encoder, for the exports that place images on a larger empty canvas. Two things differ, both
// invisible to a reader: blocks of zeros that would extend the file are left as holes (no disk
// writes, no page cache), and compressed strips are encoded on all processors, a batch at a
// time while the next batch's rows are filled, an all-zero strip only once. Only the settings it writes exactly as vigra does are
// taken (see accepts); anything else is left to vigra's encoder. A file too large for a
// classic TIFF's 4 GiB, which vigra's encoder cannot write, is written as BigTIFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <vigra/imageinfo.hxx>

struct tiff;
typedef struct tiff TIFF;

namespace vigra_ext {

class TiffStripEncoder {
 public:
  // True for a TIFF export of no compression or LZW (vigra's default) at a position that is
  // not negative.
  static bool accepts(const vigra::ImageExportInfo& info);

  // Creates (truncates) the file; vigra::PreconditionViolation when it cannot. A failed
  // write throws std::runtime_error.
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
  // Ends the current row as empty (all samples zero) without its samples being written.
  void emptyScanline();
  void close();

 private:
  struct File;
  // The libtiff handle on the file, in mode "w" (classic) or "w8" (BigTIFF).
  void openTiff(const char* mode);
  void setStructure(TIFF* tiff) const;
  // The rows of one batch: filled by the caller while the batch before is encoded and written.
  struct Batch {
    std::vector<unsigned char> buffer;
    std::vector<char> emptyRows;  // per row: ended by emptyScanline
    unsigned rows = 0, firstStrip = 0;
  };
  void submitBatch();
  void writeBatch(Batch& batch);
  void waitForBatch();
  // "cannot write the TIFF file NAME", with the system's reason when a write gave one.
  std::string writeFailure() const;
  void encodeInParallel(const Batch& batch, const std::vector<unsigned>& strips,
                        std::vector<std::vector<unsigned char>>& encoded);

  vigra::ImageExportInfo info_;
  std::unique_ptr<File> file_;
  // In-memory files that encode strips, one per worker.
  std::vector<std::unique_ptr<File>> scratch_;
  unsigned width_ = 0, height_ = 0, bands_ = 0;
  std::string pixelType_ = "UINT8";
  std::uint16_t bits_ = 8, format_ = 1;
  std::size_t sampleBytes_ = 1, lineBytes_ = 0;
  unsigned rowsPerStrip_ = 1, row_ = 0, strip_ = 0, batchRows_ = 0, batchStrips_ = 1;
  bool compressed_ = false;
  // Compressed files fill one batch while the other is encoded; others use the first only.
  Batch batches_[2];
  unsigned current_ = 0;
  std::future<void> inFlight_;
  // The encoded bytes of an all-zero strip, by its raw size.
  std::vector<std::pair<std::size_t, std::vector<unsigned char>>> zeroStrips_;
};

}  // namespace vigra_ext
