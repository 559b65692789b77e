// JPEG output of a sparse panorama. The encoder's scanlines are built from each row's covered
// span, on a thread ahead of the encoder; the rest of a row comes from one shared row of the
// empty value, so the parts of the canvas that no photo reached are never read (nor their
// pages materialised). The file is byte for byte the one vigra's JPEG export writes for the
// whole image: 4:4:4 sampling, the float DCT, the standard Huffman tables, and samples other
// than 8-bit mapped from the image's value range to 0..255 as that export maps them.
#pragma once

#include <vigra/rgbvalue.hxx>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kjblend {

// What the blender writes when no quality is asked for.
constexpr int kDefaultJpegQuality = 95;

// pixels: width x height, row after row. Row y may hold non-zero pixels only in columns
// [spans[y].first, spans[y].second); nothing outside is read. quality: 1 to 100. Writes the
// file at path; throws std::runtime_error (the encoder's reason) when it cannot, and
// std::invalid_argument when the spans do not match the height.
// stride: pixels from one row to the next, 0 for width (a box within a wider image: more);
// emptyBeyond as for EightBitRows.
template <class T>
void writeJpegInSpans(const vigra::RGBValue<T>* pixels, int width, int height,
                      const std::vector<std::pair<int, int>>& spans, const std::string& path, int quality,
                      std::ptrdiff_t stride = 0, bool emptyBeyond = false);

extern template void writeJpegInSpans<vigra::UInt8>(const vigra::RGBValue<vigra::UInt8>*, int, int,
                                                     const std::vector<std::pair<int, int>>&, const std::string&, int,
                                                     std::ptrdiff_t, bool);
extern template void writeJpegInSpans<vigra::UInt16>(const vigra::RGBValue<vigra::UInt16>*, int, int,
                                                      const std::vector<std::pair<int, int>>&, const std::string&, int,
                                             std::ptrdiff_t, bool);
extern template void writeJpegInSpans<float>(const vigra::RGBValue<float>*, int, int,
                                             const std::vector<std::pair<int, int>>&, const std::string&, int,
                                             std::ptrdiff_t, bool);

}  // namespace kjblend
