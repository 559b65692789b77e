/*
 * Loads the whole picture in the constructor, then serves it to vigra one interleaved row at a
 * time. m_y starts at -1, so nextScanline must run once before the first row is there; each call
 * overwrites m_row, to which the pointers from currentScanlineOfBand lead.
 */
#include "photos/ToolkitDecoder.h"

#include <mutex>
#include <stdexcept>

#include "photos/ImageFile.h"
#include "vigra_ext/impex/SourceDecoder.h"

ToolkitDecoder::ToolkitDecoder(const std::string& fileName) : m_fileName(fileName) {
  const wxString path = wxString(fileName.c_str(), *wxConvFileName);
  std::string why;
  if (!loadImageFile(path, m_image, &why))
    throw std::runtime_error(why.empty() ? "the picture " + path.utf8_string() + " cannot be read as a picture" : why);
  m_type = m_image.GetType() == wxBITMAP_TYPE_TGA ? "TGA" : "TOOLKIT";
  m_bands = m_image.HasAlpha() ? 4u : 3u;
  // One row of interleaved pixels; getOffset returns the same m_bands as the step from pixel to
  // pixel within a band.
  m_row.resize(std::size_t(m_image.GetWidth()) * m_bands);
}

void ToolkitDecoder::nextScanline() {
  if (m_y + 1 >= m_image.GetHeight()) throw std::runtime_error(m_fileName + ": read past its last row");
  ++m_y;
  const std::size_t width = std::size_t(m_image.GetWidth());
  const unsigned char* rgb = m_image.GetData() + std::size_t(m_y) * width * 3;
  const unsigned char* alpha = m_image.HasAlpha() ? m_image.GetAlpha() + std::size_t(m_y) * width : nullptr;
  for (std::size_t x = 0; x < width; ++x) {
    unsigned char* out = m_row.data() + x * m_bands;
    out[0] = rgb[3 * x];
    out[1] = rgb[3 * x + 1];
    out[2] = rgb[3 * x + 2];
    // wxImage keeps alpha in a plane of its own, so it is woven in here as the fourth band.
    if (alpha) out[3] = alpha[x];
  }
}

void UseToolkitDecoderForOtherFormats() {
  static std::once_flag once;
  std::call_once(once, [] {
    vigra_ext::setFallbackDecoder(
        [](const std::string& fileName) -> std::unique_ptr<vigra::Decoder> { return std::make_unique<ToolkitDecoder>(fileName); });
  });
}
