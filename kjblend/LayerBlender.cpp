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
  const vigra::Rect2D box = footprint(cover);
  if (box.isEmpty()) return;

  // Pixels the new layer covers alone are copied; only the overlap is blended, so the
  // pyramids span the overlap and not the whole layer.
  vigra::Rect2D overlapBox;
  for (int y = box.top(); y < box.bottom(); ++y)
    for (int x = box.left(); x < box.right(); ++x) {
      if (!cover(x, y)) continue;
      if (cover_(x, y)) overlapBox |= vigra::Rect2D(x, y, x + 1, y + 1);
      else result_(x, y) = rgb(x, y);
    }

  if (!overlapBox.isEmpty()) {
    vigra::Rect2D region = overlapBox;
    region.addBorder(kMargin);
    region &= vigra::Rect2D(result_.size());
    blendOverlap(rgb, cover, region);
  }

  for (int y = box.top(); y < box.bottom(); ++y)
    for (int x = box.left(); x < box.right(); ++x)
      if (cover(x, y)) cover_(x, y) = 1;
}

template <class T>
void LayerBlender<T>::blendOverlap(const Image& rgb, const vigra::BImage& cover, const vigra::Rect2D& region) {
  const int w = region.width(), h = region.height();
  const vigra::Point2D o = region.upperLeft();
  vigra::BImage oldCover(w, h), newCover(w, h);
  vigra::FRGBImage oldPix(w, h), newPix(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      oldCover(x, y) = cover_(o.x + x, o.y + y) ? 1 : 0;
      newCover(x, y) = cover(o.x + x, o.y + y) ? 1 : 0;
      oldPix(x, y) = vigra::RGBValue<float>(result_(o.x + x, o.y + y));
      newPix(x, y) = vigra::RGBValue<float>(rgb(o.x + x, o.y + y));
    }

  const SeamResult seam = computeSeam(oldCover, newCover);
  int levels = seam.overlapDepth >= 2 ? static_cast<int>(std::floor(std::log2(seam.overlapDepth))) : 1;
  levels = std::max(1, std::min({levels, kMaxLevels, maxPyramidLevels(w, h)}));
  const vigra::FRGBImage mixed =
      blendPyramids(fillHoles(oldPix, oldCover), fillHoles(newPix, newCover), seam.newWeight, levels);

  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!oldCover(x, y) || !newCover(x, y)) continue;
      const vigra::RGBValue<float>& v = mixed(x, y);
      result_(o.x + x, o.y + y) =
          vigra::RGBValue<T>(toPixel<T>(v.red()), toPixel<T>(v.green()), toPixel<T>(v.blue()));
    }
}

template class LayerBlender<vigra::UInt8>;
template class LayerBlender<vigra::UInt16>;
template class LayerBlender<float>;

}  // namespace kjblend
