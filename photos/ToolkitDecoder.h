// The engine's reader for the picture formats only the toolkit's handlers know (TGA, say): the
// file decoded whole by loadImageFile, as the window loaded it, and handed out row by row as
// 8-bit RGB, with the alpha as an extra band where the file has one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <vigra/codec.hxx>
#include <wx/image.h>

class ToolkitDecoder : public vigra::Decoder {
 public:
  // Throws std::runtime_error with why (naming the file) when it cannot be read.
  explicit ToolkitDecoder(const std::string& fileName);

  void init(const std::string&) override {}  // the constructor reads the file
  void close() override {}
  void abort() override {}

  std::string getFileType() const override { return m_type; }
  std::string getPixelType() const override { return "UINT8"; }
  unsigned int getWidth() const override { return unsigned(m_image.GetWidth()); }
  unsigned int getHeight() const override { return unsigned(m_image.GetHeight()); }
  unsigned int getNumBands() const override { return m_bands; }
  unsigned int getNumExtraBands() const override { return m_bands - 3; }
  unsigned int getOffset() const override { return m_bands; }
  const void* currentScanlineOfBand(unsigned int band) const override { return m_row.data() + band; }
  void nextScanline() override;

 private:
  std::string m_fileName;
  std::string m_type;
  wxImage m_image;
  unsigned m_bands = 3;
  int m_y = -1;
  std::vector<unsigned char> m_row;
};

// Makes the engine read such files through ToolkitDecoder; once is enough, more do no harm.
void UseToolkitDecoderForOtherFormats();
