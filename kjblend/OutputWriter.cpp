#include "kjblend/OutputWriter.h"

#include "kjblend/EightBitRows.h"
#include "kjblend/OutputType.h"
#include "kjblend/SpanBmpWriter.h"
#include "kjblend/SpanJpegWriter.h"
#include "vigra_ext/impex/ExportImageWithAlpha.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace kjblend {
namespace {

template <class T>
T opaque() {
  return std::is_floating_point<T>::value ? T(1) : std::numeric_limits<T>::max();
}

// The output's alpha straight from the coverage, in the image's own samples, without an image
// of its own.
template <class T>
struct CoverAlphaAccessor {
  using value_type = T;
  template <class Iterator>
  T operator()(const Iterator& i) const {
    return *i ? opaque<T>() : T(0);
  }
  template <class Iterator, class Difference>
  T operator()(const Iterator& i, Difference d) const {
    return i[d] ? opaque<T>() : T(0);
  }
};

// A real image in the 8-bit samples vigra's export maps it to, for a format of integer samples.
template <class T>
struct EightBitAccessor {
  using value_type = vigra::RGBValue<vigra::UInt8>;
  const EightBitRows<T>* rows;
  template <class Iterator>
  value_type operator()(const Iterator& i) const {
    return of(*i);
  }
  template <class Iterator, class Difference>
  value_type operator()(const Iterator& i, Difference d) const {
    return of(i[d]);
  }
  value_type of(const vigra::RGBValue<T>& v) const {
    return value_type(rows->sample(v.red()), rows->sample(v.green()), rows->sample(v.blue()));
  }
};

// The spans of the box's rows, counted from its left edge.
RowSpans spansWithin(const RowSpans& spans, const OutputBox& box) {
  RowSpans out(std::size_t(std::max(0, box.height)));
  for (int y = 0; y < box.height; ++y) {
    const auto& s = spans[std::size_t(box.top + y)];
    const int x0 = std::clamp(s.first - box.left, 0, box.width);
    out[std::size_t(y)] = {x0, std::clamp(s.second - box.left, x0, box.width)};
  }
  return out;
}

}  // namespace

OutputBox coveredBox(const RowSpans& spans, int width, int height) {
  int left = width, right = 0, top = height, bottom = 0;
  for (int y = 0; y < height && std::size_t(y) < spans.size(); ++y) {
    const int x0 = std::max(0, spans[std::size_t(y)].first), x1 = std::min(width, spans[std::size_t(y)].second);
    if (x0 >= x1) continue;
    left = std::min(left, x0), right = std::max(right, x1);
    top = std::min(top, y), bottom = std::max(bottom, y + 1);
  }
  if (left >= right || top >= bottom) return {0, 0, width, height};
  const auto down = [](int v) { return v / 8 * 8; };
  const auto up = [](int v, int limit) { return std::min(limit, (v + 7) / 8 * 8); };
  left = down(left), top = down(top), right = up(right, width), bottom = up(bottom, height);
  return {left, top, right - left, bottom - top};
}

template <class T>
void writeBlendOutput(const LayerBlender<T>& blender, const std::string& path, const std::string& type, int jpegQuality,
                      const OutputBox* asked) {
  const auto& result = blender.result();
  const OutputBox whole{0, 0, int(result.width()), int(result.height())};
  const OutputBox& requested = asked ? *asked : whole;
  const bool cut = type != "BMP" && (requested.left != 0 || requested.top != 0 || requested.width != result.width() ||
                                     requested.height != result.height());
  const OutputBox box = cut ? requested : whole;
  if (box.left < 0 || box.top < 0 || box.width < 1 || box.height < 1 || box.left + box.width > result.width() ||
      box.top + box.height > result.height())
    throw std::invalid_argument("the output's box lies outside the canvas");
  const RowSpans cutSpans = cut ? spansWithin(blender.rowSpans(), box) : RowSpans();
  const RowSpans& spans = cut ? cutSpans : blender.rowSpans();
  const vigra::Diff2D origin(box.left, box.top), size(box.width, box.height);
  if (type == "JPEG") {
    writeJpegInSpans(&result(box.left, box.top), box.width, box.height, spans, path, jpegQuality, result.width());
    return;
  }
  if (type == "BMP") {
    writeBmpInSpans(result.data(), result.width(), result.height(), blender.rowSpans(), path);
    return;
  }
  if (!formatHasAlpha(type)) throw std::invalid_argument("the blender writes no " + type + " files");
  // Rows filled straight from the covered spans, the same bytes as vigra's band-by-band export.
  vigra::ImageExportInfo info(path.c_str());
  info.setFileType(type.c_str());
  const auto& cover = blender.coverage();
  const auto upperLeft = result.upperLeft() + origin;
  if constexpr (std::is_floating_point<T>::value) {
    if (type == "PNG") {
      // PNG holds no real samples: the colours are mapped as vigra's export maps them, and
      // alpha is opaque where covered (vigra maps an alpha of ones only to 0, transparent).
      const EightBitRows<T> rows(&result(box.left, box.top), box.width, box.height, spans, result.width());
      vigra_ext::exportImageWithAlphaInSpans(upperLeft, upperLeft + size, EightBitAccessor<T>{&rows},
                                             cover.at(box.left, box.top), CoverAlphaAccessor<vigra::UInt8>(), spans,
                                             info);
      return;
    }
  }
  vigra_ext::exportImageWithAlphaInSpans(upperLeft, upperLeft + size, result.accessor(), cover.at(box.left, box.top),
                                         CoverAlphaAccessor<T>(), spans, info);
}

template void writeBlendOutput<vigra::UInt8>(const LayerBlender<vigra::UInt8>&, const std::string&, const std::string&,
                                             int, const OutputBox*);
template void writeBlendOutput<vigra::UInt16>(const LayerBlender<vigra::UInt16>&, const std::string&,
                                              const std::string&, int, const OutputBox*);
template void writeBlendOutput<float>(const LayerBlender<float>&, const std::string&, const std::string&, int,
                                      const OutputBox*);

}  // namespace kjblend
