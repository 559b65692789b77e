// The alpha that decides which source pixels may reach the panorama: the crop (rectangle or
// circle) and the active mask polygons of a source image, burnt into a byte image of the
// source's size. Positions are pixel indices from the range's upper-left corner (pixel
// corners, no half-pixel offset).
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <vigra/basicimage.hxx>
#include <vigra/copyimage.hxx>
#include <vigra/diff2d.hxx>
#include <vigra/initimage.hxx>
#include <vigra/utilities.hxx>

#include "panodata/Mask.h"
#include "panodata/SrcPanoImage.h"

namespace ZerivBase {
namespace Mosaic {

// A generated source alpha: 0 where the source pixel is not used, else its alpha.
using SourceAlphaImage = vigra::BasicImage<unsigned char>;

// The circle of crop mode 2: centred in the crop rectangle, as wide as its shorter side.
struct CropCircle {
  double centreX;
  double centreY;
  double radius;
};

inline CropCircle cropCircleOf(const vigra::Rect2D& crop) {
  const int w = crop.width();
  const int h = crop.height();
  return CropCircle{crop.left() + w * 0.5, crop.top() + h * 0.5, 0.5 * std::min(w, h)};
}

// How many pixels inside the crop circle its generated alpha ramps up over: the edge of a
// fisheye picture then fades out instead of ending in a hard line of its last pixels.
constexpr double kCropCircleFeather = 3.0;

// Clears every pixel outside the circle; a pixel exactly on it keeps a non-zero value. With a
// feather, the values of the last feather pixels inside fall towards the circle: a pixel d
// inside it keeps (d + 1) / (feather + 1) of its value, at least 1.
template <class Iterator, class Accessor>
void applyCircularCropToAlpha(Iterator upperLeft, Iterator lowerRight, Accessor acc, double centreX,
                              double centreY, double radius, double feather = 0.0) {
  const double r2 = radius * radius;
  const double inner = radius > feather ? (radius - feather) * (radius - feather) : 0.0;
  const vigra::Diff2D size = lowerRight - upperLeft;
  for (int y = 0; y < size.y; ++y, ++upperLeft.y) {
    const double dy = y - centreY;
    auto it = upperLeft.rowIterator();
    for (int x = 0; x < size.x; ++x, ++it) {
      const double dx = x - centreX;
      const double d2 = dx * dx + dy * dy;
      if (r2 < d2) {
        acc.set(0, it);
      } else if (feather > 0 && d2 > inner) {
        const double keep = (radius - std::sqrt(d2) + 1.0) / (feather + 1.0);
        const double value = acc(it);
        if (value > 0 && keep < 1.0) acc.set(std::max(1.0, std::floor(value * keep + 0.5)), it);
      }
    }
  }
}

template <class Iterator, class Accessor>
void applyCircularCropToAlpha(vigra::triple<Iterator, Iterator, Accessor> range, double centreX, double centreY,
                              double radius, double feather = 0.0) {
  applyCircularCropToAlpha(range.first, range.second, range.third, centreX, centreY, radius, feather);
}

// Clears every pixel that one of the polygons contains (tested in list order, up to the first
// that does). The mask type plays no part: each active polygon excludes what it encloses.
template <class Iterator, class Accessor>
void applyMasksToAlpha(Iterator upperLeft, Iterator lowerRight, Accessor acc, std::vector<ImageMask> masks) {
  if (masks.empty()) return;
  const vigra::Diff2D size = lowerRight - upperLeft;
  for (int y = 0; y < size.y; ++y, ++upperLeft.y) {
    auto it = upperLeft.rowIterator();
    for (int x = 0; x < size.x; ++x, ++it) {
      for (const ImageMask& mask : masks) {
        if (mask.isInside(x, y)) {
          acc.set(0, it);
          break;
        }
      }
    }
  }
}

template <class Iterator, class Accessor>
void applyMasksToAlpha(vigra::triple<Iterator, Iterator, Accessor> range, std::vector<ImageMask> masks) {
  applyMasksToAlpha(range.first, range.second, range.third, std::move(masks));
}

// Whether a remap must run with a generated alpha rather than the source's own (or none).
inline bool needsGeneratedAlpha(const SrcPanoImage& src) {
  return src.hasActiveMasks() || src.getCropMode() != 0;
}

namespace detail {

// Opaque values from the source's own alpha.
template <class AlphaIterator, class AlphaAccessor>
struct OwnAlphaFill {
  AlphaIterator upperLeft;
  AlphaAccessor acc;
  void operator()(const vigra::Rect2D& r, SourceAlphaImage& out) const {
    const vigra::Diff2D ul(r.upperLeft()), lr(r.lowerRight());
    vigra::copyImage(upperLeft + ul, upperLeft + lr, acc, out.upperLeft() + ul, out.accessor());
  }
};

// Opaque values for a source without alpha.
struct OpaqueFill {
  void operator()(const vigra::Rect2D& r, SourceAlphaImage& out) const {
    vigra::initImage(out.upperLeft() + vigra::Diff2D(r.upperLeft()), out.upperLeft() + vigra::Diff2D(r.lowerRight()),
                     out.accessor(), 255);
  }
};

template <class Fill>
SourceAlphaImage generateSourceAlphaWith(const SrcPanoImage& src, vigra::Size2D size, const Fill& fill) {
  SourceAlphaImage alpha(size.x, size.y, static_cast<unsigned char>(0));
  const vigra::Rect2D whole(size);
  switch (src.getCropMode()) {
    case 0:
      fill(whole, alpha);
      break;
    case 1: {
      vigra::Rect2D crop = src.getCropRect();
      crop &= whole;
      if (!crop.isEmpty()) fill(crop, alpha);
      break;
    }
    case 2: {
      fill(whole, alpha);
      const CropCircle c = cropCircleOf(src.getCropRect());
      applyCircularCropToAlpha(vigra::destImageRange(alpha), c.centreX, c.centreY, c.radius, kCropCircleFeather);
      break;
    }
    default:
      break;  // an unknown crop lets nothing through
  }
  if (src.hasActiveMasks()) applyMasksToAlpha(vigra::destImageRange(alpha), src.getActiveMasks());
  return alpha;
}

}  // namespace detail

// The alpha of a source of the given size that has no alpha of its own: 255 inside the crop
// (fading over the last pixels inside a crop circle), 0 outside it and inside the active masks.
inline SourceAlphaImage generateSourceAlpha(const SrcPanoImage& src, vigra::Size2D size) {
  return detail::generateSourceAlphaWith(src, size, detail::OpaqueFill{});
}

// The same, taking the opaque values from the source's own alpha (of the same size).
template <class AlphaIterator, class AlphaAccessor>
SourceAlphaImage generateSourceAlpha(const SrcPanoImage& src, vigra::Size2D size,
                                  std::pair<AlphaIterator, AlphaAccessor> ownAlpha) {
  return detail::generateSourceAlphaWith(
      src, size, detail::OwnAlphaFill<AlphaIterator, AlphaAccessor>{ownAlpha.first, ownAlpha.second});
}

}  // namespace Mosaic
}  // namespace ZerivBase
