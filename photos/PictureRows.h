// A picture file decoded from the top down a few rows at a time, as 8-bit RGB, so that whoever
// reads it holds no more of it than it asks for: JPEG (which can also shrink as it decodes, by
// DCT scaling), TIFF (a strip or a row of tiles at a time) and non-interlaced PNG. The pixels are
// those the toolkit's own loader gives for the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <wx/string.h>

class PictureRows {
 public:
  virtual ~PictureRows() = default;

  // The picture's size in the file.
  int fullWidth() const { return m_fullWidth; }
  int fullHeight() const { return m_fullHeight; }
  // The size of the rows handed out.
  int width() const { return m_width; }
  int height() const { return m_height; }

  // A decoder that can shrink the picture as it decodes comes as close to minWidth as it can
  // without going below it; the others keep the full size. Only before the first Read.
  virtual void ReduceTo(int minWidth) { (void)minWidth; }
  // What the decoder keeps beside the rows it hands out, at most.
  virtual std::uint64_t DecoderBytes() const = 0;
  // Told how far, 0 to 1, the decoder has come with the work it does before it can hand out
  // the first row (every scan of a multi-scan JPEG), in rising steps; false stops that work.
  // A file whose rows come out as they decode never calls it. Only before the first Read.
  using ScanProgress = std::function<bool(double done)>;
  void SetScanProgress(ScanProgress progress) { m_scanProgress = std::move(progress); }
  // The next count rows, 3 * width() bytes each, into rows; false when the file fails, with why
  // in words for the user, or with why empty when the scan progress stopped the read.
  virtual bool Read(unsigned char* rows, int count, std::string& why) = 0;

 protected:
  int m_fullWidth = 0, m_fullHeight = 0;
  int m_width = 0, m_height = 0;
  ScanProgress m_scanProgress;
};

// A reader for the file. Null with why empty when the file is of a kind not read row by row
// here (other formats, interlaced PNG, CMYK JPEG): the caller reads it whole. A TIFF comes as
// stored, whatever its orientation tag says. Null with why set when the file cannot be opened or its header read.
std::unique_ptr<PictureRows> OpenPictureRows(const wxString& path, std::string& why);

// The reasons, naming the file.
namespace picture_rows {
std::string CutText(const wxString& path);
std::string UnreadableText(const wxString& path);
}  // namespace picture_rows
