#include "kjblend/OutputWriter.h"

#include "kjblend/CoverBits.h"
#include "kjblend/EightBitRows.h"
#include "kjblend/OutputType.h"
#include "kjblend/SpanBmpWriter.h"
#include "kjblend/SpanJpegWriter.h"
#include "vigra_ext/impex/ExportImageWithAlpha.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <vector>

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

OutputBox coveredBox(const RowSpans& spans, int width, int height, const CoverBits* cover) {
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
  top = down(top), bottom = up(bottom, height);
  if (cover && left == 0 && right == width) {
    // Photos across the canvas's side edges: the box runs round from the end of the widest
    // column gap to its start.
    std::vector<bool> used(std::size_t(width), false);
    for (int y = top; y < bottom; ++y) {
      const auto& s = spans[std::size_t(y)];
      for (int x = std::max(0, s.first); x < std::min(width, s.second); ++x)
        if (!used[std::size_t(x)] && (*cover)(x, y)) used[std::size_t(x)] = true;
    }
    int gapStart = 0, gapLength = 0;
    for (int x = 0; x < width;) {
      if (used[std::size_t(x)]) {
        ++x;
        continue;
      }
      int end = x;
      while (end < width && !used[std::size_t(end)]) ++end;
      if (end - x > gapLength) gapStart = x, gapLength = end - x;
      x = end;
    }
    const int boxLeft = down(gapStart + gapLength), boxRight = up(gapStart, width);
    if (gapLength > 0 && boxRight < boxLeft && boxLeft < width)
      return {boxLeft, top, width - boxLeft + boxRight, bottom - top};
  }
  left = down(left), right = up(right, width);
  return {left, top, right - left, bottom - top};
}

namespace {

// The rows of a box that runs round the canvas's side edge, copied side by side: the image, its
// cover and spans counted from the box's left edge. Only what is covered is copied, so only the
// pages it lands on are materialised.
template <class T>
struct RoundBox {
  typename LayerBlender<T>::Image image;
  CoverBits cover;
  RowSpans spans;

  RoundBox(const LayerBlender<T>& blender, const OutputBox& box)
      : image(box.width, box.height, vigra::SkipInitialization),
        cover(vigra::Size2D(box.width, box.height)),
        spans(std::size_t(box.height), {box.width, 0}) {
    const auto& result = blender.result();
    const auto& canvasCover = blender.coverage();
    const int width = int(result.width());
    for (int y = 0; y < box.height; ++y) {
      const int cy = box.top + y;
      const auto& s = blender.rowSpans()[std::size_t(cy)];
      auto& out = spans[std::size_t(y)];
      // Columns [from, to) of the canvas land from column `at` of the box.
      const auto piece = [&](int from, int to, int at) {
        from = std::max(from, s.first), to = std::min(to, s.second);
        for (int x = from; x < to; ++x) {
          if (!canvasCover(x, cy)) continue;
          image(x - at, y) = result(x, cy);
          CoverBits::set(cover.row(y), x - at);
          out.first = std::min(out.first, x - at), out.second = std::max(out.second, x - at + 1);
        }
      };
      piece(box.left, width, box.left);
      piece(0, box.left + box.width - width, box.left - width);
      if (out.first >= out.second) out = {0, 0};
    }
  }
};

template <class T, class Image>
void writeBox(const Image& result, const CoverBits& cover, const RowSpans& spans, const OutputBox& box,
              const std::string& path, const std::string& type, int jpegQuality, bool cut) {
  const vigra::Diff2D origin(box.left, box.top), size(box.width, box.height);
  if (type == "JPEG") {
    writeJpegInSpans(&result(box.left, box.top), box.width, box.height, spans, path, jpegQuality, result.width(), cut);
    return;
  }
  if (!formatHasAlpha(type)) throw std::invalid_argument("the blender writes no " + type + " files");
  // Rows filled straight from the covered spans, the same bytes as vigra's band-by-band export.
  vigra::ImageExportInfo info(path.c_str());
  info.setFileType(type.c_str());
  const auto upperLeft = result.upperLeft() + origin;
  if constexpr (std::is_floating_point<T>::value) {
    if (type == "PNG") {
      // PNG holds no real samples: the colours are mapped as vigra's export maps them, and
      // alpha is opaque where covered (vigra maps an alpha of ones only to 0, transparent).
      const EightBitRows<T> rows(&result(box.left, box.top), box.width, box.height, spans, result.width(), cut);
      vigra_ext::exportImageWithAlphaInSpans(upperLeft, upperLeft + size, EightBitAccessor<T>{&rows},
                                             cover.at(box.left, box.top), CoverAlphaAccessor<vigra::UInt8>(), spans,
                                             info);
      return;
    }
  }
  vigra_ext::exportImageWithAlphaInSpans(upperLeft, upperLeft + size, result.accessor(), cover.at(box.left, box.top),
                                         CoverAlphaAccessor<T>(), spans, info);
}

}  // namespace

template <class T>
void writeBlendOutput(const LayerBlender<T>& blender, const std::string& path, const std::string& type, int jpegQuality,
                      const OutputBox* asked) {
  const auto& result = blender.result();
  const int width = int(result.width()), height = int(result.height());
  const OutputBox whole{0, 0, width, height};
  const OutputBox& requested = asked ? *asked : whole;
  const bool cut = type != "BMP" && (requested.left != 0 || requested.top != 0 || requested.width != width ||
                                     requested.height != height);
  const OutputBox box = cut ? requested : whole;
  if (box.left < 0 || box.top < 0 || box.width < 1 || box.height < 1 || box.left >= width || box.width > width ||
      box.top + box.height > height)
    throw std::invalid_argument("the output's box lies outside the canvas");
  if (type == "BMP") {
    writeBmpInSpans(result.data(), width, height, blender.rowSpans(), path);
    return;
  }
  if (box.left + box.width > width) {
    const RoundBox<T> round(blender, box);
    writeBox<T>(round.image, round.cover, round.spans, {0, 0, box.width, box.height}, path, type, jpegQuality, true);
    return;
  }
  const RowSpans cutSpans = cut ? spansWithin(blender.rowSpans(), box) : RowSpans();
  writeBox<T>(result, blender.coverage(), cut ? cutSpans : blender.rowSpans(), box, path, type, jpegQuality, cut);
}

template void writeBlendOutput<vigra::UInt8>(const LayerBlender<vigra::UInt8>&, const std::string&, const std::string&,
                                             int, const OutputBox*);
template void writeBlendOutput<vigra::UInt16>(const LayerBlender<vigra::UInt16>&, const std::string&,
                                              const std::string&, int, const OutputBox*);
template void writeBlendOutput<float>(const LayerBlender<float>&, const std::string&, const std::string&, int,
                                      const OutputBox*);

}  // namespace kjblend
