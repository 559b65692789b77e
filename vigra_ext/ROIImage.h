// An image and its 8-bit mask bound to a rectangle of the panorama: pixel (x, y) of both is
// panorama pixel (left + x, top + y). The disk-cached form is in CachedFileImageROI.h; both
// offer the same members, so the remapped images and the seam blend work on either.
#pragma once

#include <vigra/basicimage.hxx>
#include <vigra/diff2d.hxx>
#include <vigra/utilities.hxx>

namespace vigra_ext {

template <class Image, class Mask>
class ROIImage {
 public:
  typedef Image image_type;
  typedef Mask mask_type;
  typedef typename Image::value_type image_value_type;
  typedef typename Mask::value_type mask_value_type;
  typedef typename Image::traverser image_traverser;
  typedef typename Image::const_traverser image_const_traverser;
  typedef typename Mask::traverser mask_traverser;
  typedef typename Mask::const_traverser mask_const_traverser;
  typedef typename Image::Accessor ImageAccessor;
  typedef typename Image::ConstAccessor ImageConstAccessor;
  typedef typename Mask::Accessor MaskAccessor;
  typedef typename Mask::ConstAccessor MaskConstAccessor;

  // Image and mask 0 x 0, region all zero.
  ROIImage() = default;
  virtual ~ROIImage() = default;  // the mask goes first, then the image
  ROIImage(const ROIImage&) = delete;
  ROIImage& operator=(const ROIImage&) = delete;

  // Makes r the region and sizes image and mask to it (1 x 1 for an empty region). An image
  // that already has the size keeps its pixels; a resized one starts at 0.
  void setROI(const vigra::Rect2D& r) {
    m_region = r;
    const vigra::Size2D size = r.isEmpty() ? vigra::Size2D(1, 1) : r.size();
    if (m_image.size() != size) m_image.resize(size.x, size.y, image_value_type());
    if (m_mask.size() != size) m_mask.resize(size.x, size.y, mask_value_type());
  }
  const vigra::Rect2D& roi() const { return m_region; }

  // Image pixel at panorama (x, y); a zero pixel outside the region.
  image_value_type getPixel(int x, int y) const {
    if (!m_region.contains(vigra::Point2D(x, y))) return image_value_type();
    return m_image(x - m_region.left(), y - m_region.top());
  }
  // Mask value at panorama (x, y); 0 outside the region.
  mask_value_type getMask(int x, int y) const {
    if (!m_region.contains(vigra::Point2D(x, y))) return mask_value_type();
    return m_mask(x - m_region.left(), y - m_region.top());
  }

  // Iterators placed so that panorama coordinates address image and mask: the upper-left one
  // stands at panorama (0, 0), the lower-right one at the region's lower-right corner. Only
  // positions inside the region may be used. An image without pixels is a precondition
  // violation of the image library.
  image_traverser imageUpperLeft() { return m_image.upperLeft() - vigra::Diff2D(m_region.upperLeft()); }
  image_traverser imageLowerRight() { return m_image.upperLeft() + vigra::Diff2D(m_region.size()); }
  image_const_traverser imageUpperLeft() const {
    return m_image.upperLeft() - vigra::Diff2D(m_region.upperLeft());
  }
  image_const_traverser imageLowerRight() const { return m_image.upperLeft() + vigra::Diff2D(m_region.size()); }
  mask_traverser maskUpperLeft() { return m_mask.upperLeft() - vigra::Diff2D(m_region.upperLeft()); }
  mask_traverser maskLowerRight() { return m_mask.upperLeft() + vigra::Diff2D(m_region.size()); }
  mask_const_traverser maskUpperLeft() const { return m_mask.upperLeft() - vigra::Diff2D(m_region.upperLeft()); }
  mask_const_traverser maskLowerRight() const { return m_mask.upperLeft() + vigra::Diff2D(m_region.size()); }

  vigra::triple<image_traverser, image_traverser, ImageAccessor> imageRange() {
    return vigra::triple<image_traverser, image_traverser, ImageAccessor>(imageUpperLeft(), imageLowerRight(),
                                                                          m_image.accessor());
  }
  vigra::triple<image_const_traverser, image_const_traverser, ImageConstAccessor> imageRange() const {
    return vigra::triple<image_const_traverser, image_const_traverser, ImageConstAccessor>(
        imageUpperLeft(), imageLowerRight(), m_image.accessor());
  }
  vigra::triple<mask_traverser, mask_traverser, MaskAccessor> maskRange() {
    return vigra::triple<mask_traverser, mask_traverser, MaskAccessor>(maskUpperLeft(), maskLowerRight(),
                                                                       m_mask.accessor());
  }
  vigra::triple<mask_const_traverser, mask_const_traverser, MaskConstAccessor> maskRange() const {
    return vigra::triple<mask_const_traverser, mask_const_traverser, MaskConstAccessor>(
        maskUpperLeft(), maskLowerRight(), m_mask.accessor());
  }

  Image m_image;
  Mask m_mask;
  vigra::Rect2D m_region;
};

}  // namespace vigra_ext

// The disk-cached form.
#include "vigra_ext/CachedFileImageROI.h"
