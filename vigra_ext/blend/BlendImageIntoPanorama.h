// Blend of one remapped image into the panorama along a nearest-feature seam: a plain copy
// when nothing blended so far meets the image, a masked copy when no pixel is covered by
// both, otherwise a seam over the box of doubly covered pixels and masked copies around it.
// Every output pixel comes whole from the panorama or from the image; nothing is mixed.
//
// The remapped image is any region-of-interest image that RemappedImageTraits can read (by
// default: roi(), imageUpperLeft() and maskUpperLeft(), iterators that address panorama
// coordinates), so the stitchers' remapped-image types and the cached ROIImage both fit.
#pragma once

#include <climits>
#include <utility>

#include <vigra/basicimage.hxx>
#include <vigra/copyimage.hxx>
#include <vigra/diff2d.hxx>
#include <vigra/iteratortraits.hxx>
#include <vigra/utilities.hxx>

#include "vigra_ext/blend/NearestFeatureTransform.h"

namespace vigra_ext {

// What the blend reads of a remapped image. Specialise it for a type with other names.
template <class RemappedImage>
struct RemappedImageTraits {
  static vigra::Rect2D roi(const RemappedImage& r) { return vigra::Rect2D(r.roi()); }
  static auto imageUpperLeft(const RemappedImage& r) { return r.imageUpperLeft(); }
  static auto maskUpperLeft(const RemappedImage& r) { return r.maskUpperLeft(); }
};

// The seam step over one overlap box: both label images zero-filled, the transform of
// (panorama alpha, image mask), then image pixels and seam-mask values copied where the
// seam mask is non-zero. Where it is 0 the panorama keeps pixel and alpha.
template <class ImageIterator, class ImageAccessor, class MaskIterator, class MaskAccessor, class PanoIterator,
          class PanoAccessor, class AlphaIterator, class AlphaAccessor, class Progress>
void blendOverlapBySeam(vigra::triple<ImageIterator, ImageIterator, ImageAccessor> image,
                        std::pair<MaskIterator, MaskAccessor> imageMask, std::pair<PanoIterator, PanoAccessor> pano,
                        std::pair<AlphaIterator, AlphaAccessor> panoAlpha, Progress& progress) {
  const vigra::Diff2D size = image.second - image.first;
  vigra::BImage panoLabels(size.x, size.y, vigra::UInt8(0));
  vigra::BImage seam(size.x, size.y, vigra::UInt8(0));
  nearestFeatureTransform(vigra::make_triple(panoAlpha.first, panoAlpha.first + size, panoAlpha.second), imageMask,
                          vigra::destImage(panoLabels), vigra::destImage(seam), progress);
  vigra::copyImageIf(image.first, image.second, image.third, seam.upperLeft(), seam.accessor(), pano.first,
                     pano.second);
  vigra::copyImageIf(seam.upperLeft(), seam.lowerRight(), seam.accessor(), seam.upperLeft(), seam.accessor(),
                     panoAlpha.first, panoAlpha.second);
}

namespace detail {

// Image pixels under a non-zero mask, then the non-zero mask values, over one rectangle.
template <class ImageIterator, class ImageAccessor, class MaskIterator, class MaskAccessor, class PanoIterator,
          class PanoAccessor, class AlphaIterator, class AlphaAccessor>
void copyMaskedRect(const vigra::Rect2D& r, ImageIterator image, ImageAccessor ia, MaskIterator mask,
                    MaskAccessor ma, PanoIterator pano, PanoAccessor pa, AlphaIterator alpha, AlphaAccessor aa) {
  if (r.isEmpty()) return;
  const vigra::Diff2D ul(r.upperLeft()), lr(r.lowerRight());
  vigra::copyImageIf(image + ul, image + lr, ia, mask + ul, ma, pano + ul, pa);
  vigra::copyImageIf(mask + ul, mask + lr, ma, mask + ul, ma, alpha + ul, aa);
}

}  // namespace detail

// Blends one remapped image into the panorama. pano is the panorama's full range; its extent
// clips the image's region of interest, so a region reaching past the panorama never writes
// outside it. panoRegion bounds everything blended so far (empty before the first image);
// the caller grows it after the blend.
template <class RemappedImage, class PanoIterator, class PanoAccessor, class AlphaIterator, class AlphaAccessor,
          class Progress>
void blendImageIntoPanorama(const RemappedImage& remapped, vigra::triple<PanoIterator, PanoIterator, PanoAccessor> pano,
                            std::pair<AlphaIterator, AlphaAccessor> panoAlpha, const vigra::Rect2D& panoRegion,
                            Progress& progress) {
  using Traits = RemappedImageTraits<RemappedImage>;
  const auto image = Traits::imageUpperLeft(remapped);
  const auto mask = Traits::maskUpperLeft(remapped);
  using ImageIterator = std::decay_t<decltype(image)>;
  using MaskIterator = std::decay_t<decltype(mask)>;
  const typename vigra::IteratorTraits<ImageIterator>::DefaultAccessor ia;
  const typename vigra::IteratorTraits<MaskIterator>::DefaultAccessor ma;
  const PanoIterator p = pano.first;
  const AlphaIterator a = panoAlpha.first;

  const vigra::Rect2D extent(vigra::Point2D(0, 0), vigra::Size2D(pano.second - pano.first));
  const vigra::Rect2D roi = Traits::roi(remapped) & extent;
  if (roi.isEmpty()) return;

  const vigra::Rect2D shared = roi & panoRegion;
  if (shared.isEmpty()) {
    const vigra::Diff2D ul(roi.upperLeft()), lr(roi.lowerRight());
    vigra::copyImage(image + ul, image + lr, ia, p + ul, pano.third);
    vigra::copyImage(mask + ul, mask + lr, ma, a + ul, panoAlpha.second);
    return;
  }

  // The box of pixels that both the image and the panorama cover.
  int minX = INT_MAX, minY = INT_MAX, maxX = 0, maxY = 0;
  {
    MaskIterator m = mask + vigra::Diff2D(shared.upperLeft());
    AlphaIterator al = a + vigra::Diff2D(shared.upperLeft());
    for (int y = shared.top(); y < shared.bottom(); ++y, ++m.y, ++al.y) {
      auto mr = m.rowIterator();
      auto ar = al.rowIterator();
      for (int x = shared.left(); x < shared.right(); ++x, ++mr, ++ar) {
        if (ma(mr) != 0 && panoAlpha.second(ar) != 0) {
          if (x < minX) minX = x;
          if (x > maxX) maxX = x;
          if (y < minY) minY = y;
          if (y > maxY) maxY = y;
        }
      }
    }
  }
  if (minX == INT_MAX) {
    detail::copyMaskedRect(roi, image, ia, mask, ma, p, pano.third, a, panoAlpha.second);
    return;
  }

  const vigra::Diff2D boxUL(minX, minY), boxLR(maxX + 1, maxY + 1);
  blendOverlapBySeam(vigra::make_triple(image + boxUL, image + boxLR, ia), std::make_pair(mask + boxUL, ma),
                     std::make_pair(p + boxUL, pano.third), std::make_pair(a + boxUL, panoAlpha.second), progress);

  // The four bands around the box cover the rest of the region exactly once.
  const vigra::Rect2D bands[] = {
      vigra::Rect2D(roi.left(), roi.top(), roi.right(), minY),
      vigra::Rect2D(roi.left(), minY, minX, maxY + 1),
      vigra::Rect2D(maxX + 1, minY, roi.right(), maxY + 1),
      vigra::Rect2D(roi.left(), maxY + 1, roi.right(), roi.bottom()),
  };
  for (const auto& band : bands)
    detail::copyMaskedRect(band, image, ia, mask, ma, p, pano.third, a, panoAlpha.second);
}

}  // namespace vigra_ext
