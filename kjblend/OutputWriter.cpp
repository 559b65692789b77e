#include "kjblend/OutputWriter.h"

#include "kjblend/EightBitRows.h"
#include "kjblend/OutputType.h"
#include "kjblend/SpanBmpWriter.h"
#include "kjblend/SpanJpegWriter.h"
#include "vigra_ext/impex/ExportImageWithAlpha.h"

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

}  // namespace

template <class T>
void writeBlendOutput(const LayerBlender<T>& blender, const std::string& path, const std::string& type, int jpegQuality) {
  const auto& result = blender.result();
  if (type == "JPEG") {
    writeJpegInSpans(result.data(), result.width(), result.height(), blender.rowSpans(), path, jpegQuality);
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
  if constexpr (std::is_floating_point<T>::value) {
    if (type == "PNG") {
      // PNG holds no real samples: the colours are mapped as vigra's export maps them, and
      // alpha is opaque where covered (vigra maps an alpha of ones only to 0, transparent).
      const EightBitRows<T> rows(result.data(), result.width(), result.height(), blender.rowSpans());
      vigra_ext::exportImageWithAlphaInSpans(result.upperLeft(), result.lowerRight(), EightBitAccessor<T>{&rows},
                                             cover.upperLeft(), CoverAlphaAccessor<vigra::UInt8>(),
                                             blender.rowSpans(), info);
      return;
    }
  }
  vigra_ext::exportImageWithAlphaInSpans(result.upperLeft(), result.lowerRight(), result.accessor(), cover.upperLeft(),
                                         CoverAlphaAccessor<T>(), blender.rowSpans(), info);
}

template void writeBlendOutput<vigra::UInt8>(const LayerBlender<vigra::UInt8>&, const std::string&, const std::string&,
                                             int);
template void writeBlendOutput<vigra::UInt16>(const LayerBlender<vigra::UInt16>&, const std::string&,
                                              const std::string&, int);
template void writeBlendOutput<float>(const LayerBlender<float>&, const std::string&, const std::string&, int);

}  // namespace kjblend
