// A remapped image kept on disk: an RGB cached image, its 8-bit cached mask and its region
// in the panorama. Iterators from the range operations address panorama coordinates.
#pragma once

#include <vigra/diff2d.hxx>
#include <vigra/utilities.hxx>

#include "vigra_ext/CachedFileImage.h"

namespace vigra_ext {

template <class Image, class Mask>
class ROIImage;

template <class T>
class ROIImage<vigra::CachedFileImage<T>, vigra::CachedFileImage<unsigned char>> {
 public:
  typedef vigra::CachedFileImage<T> image_type;
  typedef vigra::CachedFileImage<unsigned char> mask_type;
  typedef typename image_type::value_type image_value_type;
  typedef typename mask_type::value_type mask_value_type;
  typedef typename image_type::traverser image_traverser;
  typedef typename image_type::const_traverser image_const_traverser;
  typedef typename mask_type::traverser mask_traverser;
  typedef typename mask_type::const_traverser mask_const_traverser;
  typedef typename image_type::ConstAccessor ImageConstAccessor;
  typedef typename mask_type::ConstAccessor MaskConstAccessor;

  // Image and mask 0 x 0 and unregistered, region all zero.
  ROIImage() = default;
  virtual ~ROIImage() = default;  // the mask goes first, then the image
  ROIImage(const ROIImage&) = delete;
  ROIImage& operator=(const ROIImage&) = delete;

  // Sizes image and mask to the region, all zero; an empty region gives 1 x 1.
  void setROI(const vigra::Rect2D& region) {
    m_region = region;
    if (!region.isEmpty()) {
      m_image.resize(region.width(), region.height(), image_value_type());
      m_mask.resize(region.width(), region.height(), 0);
    } else {
      m_image.resize(1, 1, image_value_type());
      m_mask.resize(1, 1, 0);
    }
  }
  const vigra::Rect2D& roi() const { return m_region; }

  // Image pixel at panorama (x, y); zero outside the region. Inside it the block is
  // fetched for writing, so it counts as modified.
  image_value_type getPixel(int x, int y) {
    if (!m_region.contains(vigra::Point2D(x, y))) return image_value_type();
    return m_image.pinRowForWriting(y - m_region.top())[x - m_region.left()];
  }
  // Mask value at panorama (x, y); 0 outside the region.
  mask_value_type getMask(int x, int y) const {
    if (!m_region.contains(vigra::Point2D(x, y))) return 0;
    return m_mask.pinRow(y - m_region.top())[x - m_region.left()];
  }

  // Read-only iterators placed so that panorama coordinates address the image: the first
  // stands at panorama (0, 0), the second at the region's lower-right corner. Only
  // positions inside the region may be read.
  image_const_traverser imageUpperLeft() const {
    return m_image.upperLeft() - vigra::Diff2D(m_region.upperLeft());
  }
  image_const_traverser imageLowerRight() const {
    return m_image.upperLeft() + vigra::Diff2D(m_region.width(), m_region.height());
  }
  mask_const_traverser maskUpperLeft() const {
    return m_mask.upperLeft() - vigra::Diff2D(m_region.upperLeft());
  }
  mask_const_traverser maskLowerRight() const {
    return m_mask.upperLeft() + vigra::Diff2D(m_region.width(), m_region.height());
  }
  vigra::triple<image_const_traverser, image_const_traverser, ImageConstAccessor> imageRange()
      const {
    return vigra::triple<image_const_traverser, image_const_traverser, ImageConstAccessor>(
        imageUpperLeft(), imageLowerRight(), m_image.accessor());
  }
  vigra::triple<mask_const_traverser, mask_const_traverser, MaskConstAccessor> maskRange() const {
    return vigra::triple<mask_const_traverser, mask_const_traverser, MaskConstAccessor>(
        maskUpperLeft(), maskLowerRight(), m_mask.accessor());
  }

  image_type m_image;
  mask_type m_mask;
  vigra::Rect2D m_region;
};

}  // namespace vigra_ext
