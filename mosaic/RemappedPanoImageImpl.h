// The geometric members of RemappedPanoImage: set-up, geometric alpha and coordinate images.
// Included by the instance files; callers include RemappedPanoImage.h.
#pragma once

#include "mosaic/RemappedPanoImage.h"
#include "zeriv_utils/utils.h"

namespace ZerivBase {
namespace Mosaic {

template <class RemapImage, class AlphaImage>
void RemappedPanoImage<RemapImage, AlphaImage>::setupForImage(const SrcPanoImage& src, const PanoramaOptions& options,
                                                              vigra::Rect2D region) {
  srcImage = src;
  destOptions = options;
  // The graphics-card remap is not available, so the region keeps its width (no rounding up to
  // a multiple of 8); remapImage says so when it runs.
  region &= panoramaOutputArea(options);
  this->setROI(region);
  transform.initPanoToImage(srcImage, destOptions);
}

template <class RemapImage, class AlphaImage>
void RemappedPanoImage<RemapImage, AlphaImage>::computeGeometricAlpha() {
  const vigra::Rect2D& r = this->m_region;
  if (r.isEmpty()) return;
  if (this->m_mask.size() != r.size()) this->m_mask.resize(r.width(), r.height(), static_cast<unsigned char>(0));
  auto row = this->m_mask.upperLeft();
  for (int y = r.top(); y < r.bottom(); ++y, ++row.y) {
    auto it = row.rowIterator();
    for (int x = r.left(); x < r.right(); ++x, ++it) {
      double sx;
      double sy;
      unsigned char value = 0;
      if (transform.mapImageCoordinate(sx, sy, x, y) &&
          srcImage.isInsideCropArea(zeriv_utils::roundToNearestInt(sx), zeriv_utils::roundToNearestInt(sy)))
        value = 255;
      *it = value;
    }
  }
}

namespace detail {

// A source coordinate as a 16-bit pixel: limited to 0..65535, halves up.
inline unsigned short coordinateValue(double v) {
  if (!(v >= 0.0)) return 0;
  if (v > 65535.0) return 65535;
  return static_cast<unsigned short>(v + 0.5);
}

}  // namespace detail

template <class RemapImage, class AlphaImage>
void RemappedPanoImage<RemapImage, AlphaImage>::computeCoordinateImages(vigra::BasicImage<unsigned short>& xImage,
                                                                        vigra::BasicImage<unsigned short>& yImage) {
  const vigra::Rect2D& r = this->m_region;
  if (r.isEmpty()) return;
  if (xImage.size() != r.size()) xImage.resize(r.width(), r.height(), static_cast<unsigned short>(0));
  if (yImage.size() != r.size()) yImage.resize(r.width(), r.height(), static_cast<unsigned short>(0));
  for (int y = r.top(); y < r.bottom(); ++y) {
    for (int x = r.left(); x < r.right(); ++x) {
      double sx;
      double sy;
      transform.mapImageCoordinate(sx, sy, x, y);  // a failed mapping gives (-1, -1), that is 0
      xImage(x - r.left(), y - r.top()) = detail::coordinateValue(sx);
      yImage(x - r.left(), y - r.top()) = detail::coordinateValue(sy);
    }
  }
}

}  // namespace Mosaic
}  // namespace ZerivBase
