// The 8-bit RGB rows that vigra's export writes of an image into a format of 8-bit samples
// (JPEG, BMP), built from each row's covered span: the rest of a row is the empty value, from
// one shared row where nothing covers it, so the parts of the image that no photo reached are
// never read (nor their pages materialised). Samples other than 8-bit are mapped from the
// image's value range (over all bands, with the empty value 0 where a row is not covered all
// across) to 0..255, unless that range is already 0..255, as that export maps them.
#pragma once

#include <vigra/imageinfo.hxx>  // impexbase.hxx needs it first
#include <vigra/impexbase.hxx>
#include <vigra/rgbvalue.hxx>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace kjblend {

// Per row, the columns [first, second) that may hold non-zero pixels.
using RowSpans = std::vector<std::pair<int, int>>;

template <class T>
class EightBitRows {
 public:
  // pixels: width x height, row after row, rows stride pixels apart (0: width, a whole image;
  // more: a box within a wider one); nothing outside the spans is read. emptyBeyond: the image
  // is a box of one with empty pixels outside it, whose value range the samples are mapped by.
  // Throws std::invalid_argument when the spans do not match the height.
  EightBitRows(const vigra::RGBValue<T>* pixels, int width, int height, const RowSpans& spans,
               std::ptrdiff_t stride = 0, bool emptyBeyond = false);

  int width() const { return width_; }
  int height() const { return height_; }
  // Row y's 3 x width samples: the image's own row where it can be passed as it is, the empty
  // row where nothing covers it, else `line`, the caller's 3 x width samples, filled.
  const vigra::UInt8* row(int y, vigra::UInt8* line) const;
  // One sample as the rows give it.
  vigra::UInt8 sample(T v) const;

 private:

  const vigra::RGBValue<T>* pixels_;
  int width_, height_;
  std::ptrdiff_t stride_;
  const RowSpans& spans_;
  std::optional<vigra::detail::linear_transform> rescale_;
  vigra::UInt8 emptySample_ = 0;
  std::vector<vigra::UInt8> empty_;
};

extern template class EightBitRows<vigra::UInt8>;
extern template class EightBitRows<vigra::UInt16>;
extern template class EightBitRows<float>;

}  // namespace kjblend
