#include "kjblend/LayerBlender.h"

#include "kjblend/Pyramid.h"
#include "kjblend/SeamMask.h"

#include <vigra/numerictraits.hxx>

#include <algorithm>
#include <cmath>

namespace kjblend {
namespace {

// Margin around a layer's footprint, so the seam sees the old-only pixels next to it.
constexpr int kMargin = 8;
constexpr int kMaxLevels = 8;

vigra::Rect2D footprint(const vigra::BImage& cover) {
  int left = cover.width(), top = cover.height(), right = -1, bottom = -1;
  for (int y = 0; y < cover.height(); ++y)
    for (int x = 0; x < cover.width(); ++x)
      if (cover(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) return vigra::Rect2D();
  return vigra::Rect2D(left, top, right + 1, bottom + 1);
}

template <class T>
T toPixel(float v) {
  return vigra::NumericTraits<T>::fromRealPromote(v);
}

}  // namespace

template <class T>
LayerBlender<T>::LayerBlender(vigra::Size2D size)
    : result_(size.x, size.y), cover_(size.x, size.y, vigra::UInt8(0)) {}

template <class T>
void LayerBlender<T>::feed(const Image& rgb, const vigra::BImage& cover) {
  vigra_precondition(rgb.size() == result_.size() && cover.size() == result_.size(),
                     "LayerBlender::feed(): layer size differs from the panorama");
  vigra::Rect2D box = footprint(cover);
  if (box.isEmpty()) return;
  box.addBorder(kMargin);
  box &= vigra::Rect2D(result_.size());
  const int w = box.width(), h = box.height();
  const vigra::Point2D o = box.upperLeft();

  vigra::BImage oldCover(w, h), newCover(w, h);
  bool overlap = false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      oldCover(x, y) = cover_(o.x + x, o.y + y) ? 1 : 0;
      newCover(x, y) = cover(o.x + x, o.y + y) ? 1 : 0;
      overlap = overlap || (oldCover(x, y) && newCover(x, y));
    }

  if (overlap) {
    const SeamResult seam = computeSeam(oldCover, newCover);
    int levels = seam.overlapDepth >= 2 ? static_cast<int>(std::floor(std::log2(seam.overlapDepth))) : 1;
    levels = std::max(1, std::min({levels, kMaxLevels, maxPyramidLevels(w, h)}));

    vigra::FRGBImage oldPix(w, h), newPix(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        oldPix(x, y) = vigra::RGBValue<float>(result_(o.x + x, o.y + y));
        newPix(x, y) = vigra::RGBValue<float>(rgb(o.x + x, o.y + y));
      }
    const vigra::FRGBImage mixed =
        blendPyramids(fillHoles(oldPix, oldCover), fillHoles(newPix, newCover), seam.newWeight, levels);

    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (!newCover(x, y)) continue;
        auto& dst = result_(o.x + x, o.y + y);
        if (oldCover(x, y)) {
          const vigra::RGBValue<float>& v = mixed(x, y);
          dst = vigra::RGBValue<T>(toPixel<T>(v.red()), toPixel<T>(v.green()), toPixel<T>(v.blue()));
        } else {
          dst = rgb(o.x + x, o.y + y);
        }
      }
  } else {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (newCover(x, y)) result_(o.x + x, o.y + y) = rgb(o.x + x, o.y + y);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (newCover(x, y)) cover_(o.x + x, o.y + y) = 1;
}

template class LayerBlender<vigra::UInt8>;
template class LayerBlender<vigra::UInt16>;
template class LayerBlender<float>;

}  // namespace kjblend
