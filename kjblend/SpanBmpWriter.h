// BMP output of a sparse panorama: the rows come from each row's covered span (EightBitRows),
// so the parts of the canvas that no photo reached are never read. The file is byte for byte
// the one vigra's BMP export writes for the whole image, samples other than 8-bit mapped from
// the image's value range to 0..255 as that export maps them.
#pragma once

#include "kjblend/EightBitRows.h"

#include <vigra/rgbvalue.hxx>

#include <string>

namespace kjblend {

// pixels: width x height, row after row. Row y may hold non-zero pixels only in columns
// [spans[y].first, spans[y].second); nothing outside is read. Writes the file at path; throws
// what vigra's encoder throws when it cannot, and std::invalid_argument when the spans do not
// match the height.
template <class T>
void writeBmpInSpans(const vigra::RGBValue<T>* pixels, int width, int height, const RowSpans& spans,
                     const std::string& path);

extern template void writeBmpInSpans<vigra::UInt8>(const vigra::RGBValue<vigra::UInt8>*, int, int, const RowSpans&,
                                                    const std::string&);
extern template void writeBmpInSpans<vigra::UInt16>(const vigra::RGBValue<vigra::UInt16>*, int, int,
                                                     const RowSpans&, const std::string&);
extern template void writeBmpInSpans<float>(const vigra::RGBValue<float>*, int, int, const RowSpans&,
                                            const std::string&);

}  // namespace kjblend
