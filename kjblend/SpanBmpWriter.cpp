/*
 * Writes a colour image as BMP through vigra's encoder, one row at a time. EightBitRows yields
 * each row as interleaved 8-bit triples, the loop deals them out to the encoder's three bands, and
 * the file is checked once the encoder is destroyed.
 */
#include "kjblend/SpanBmpWriter.h"

#include "vigra_ext/impex/EncodedFileCheck.h"

#include <vigra/codec.hxx>
#include <vigra/imageinfo.hxx>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <vector>

namespace kjblend {

template <class T>
void writeBmpInSpans(const vigra::RGBValue<T>* pixels, int width, int height, const RowSpans& spans,
                     const std::string& path) {
  const EightBitRows<T> rows(pixels, width, height, spans);
  vigra::ImageExportInfo info(path.c_str());
  info.setFileType("BMP");
  // What vigra's export does with an RGB image: its encoder, 8-bit samples, the rows in turn.
  std::unique_ptr<vigra::Encoder> encoder(vigra::encoder(info));
  encoder->setPixelType("UINT8");
  encoder->setWidth(static_cast<unsigned>(width));
  encoder->setHeight(static_cast<unsigned>(height));
  encoder->setNumBands(3);
  encoder->finalizeSettings();
  const std::ptrdiff_t step = encoder->getOffset();  // valid only after finalizeSettings
  std::vector<vigra::UInt8> line(std::size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    // The result need not point into line, which is only storage for rows that must be converted,
    // so read through samples.
    const vigra::UInt8* samples = rows.row(y, line.data());
    for (int b = 0; b < 3; ++b) {
      auto* out = static_cast<vigra::UInt8*>(encoder->currentScanlineOfBand(unsigned(b)));
      // out already starts at band b: with step 3, pixel 2 of band 1 goes from samples[7] to
      // out[6].
      for (std::ptrdiff_t x = 0; x < width; ++x) out[x * step] = samples[x * 3 + b];
    }
    encoder->nextScanline();
  }
  encoder->close();
  // Cleared so that an error left by earlier calls is not taken for one from the flush and close.
  errno = 0;
  encoder.reset();  // its stream is flushed and closed only here, unchecked
  vigra_ext::checkEncodedFile(path, "BMP", errno);
}

// These match the header's extern templates; a further sample type needs its instantiation here to
// link.
template void writeBmpInSpans<vigra::UInt8>(const vigra::RGBValue<vigra::UInt8>*, int, int, const RowSpans&,
                                             const std::string&);
template void writeBmpInSpans<vigra::UInt16>(const vigra::RGBValue<vigra::UInt16>*, int, int, const RowSpans&,
                                              const std::string&);
template void writeBmpInSpans<float>(const vigra::RGBValue<float>*, int, int, const RowSpans&, const std::string&);

}  // namespace kjblend
