// An image and its 8-bit mask bound to a rectangle of the panorama: pixel (x, y) of both is
// panorama pixel (left + x, top + y). One template serves images in memory and disk-cached
// ones; RoiStorage says how each kind is sized and read (CachedFileImageROI.h for the cached
// kind), so the remapped images and the seam blend work on either.
#pragma once

#include <vigra/basicimage.hxx>
#include <vigra/diff2d.hxx>
#include <vigra/utilities.hxx>

namespace vigra_ext {

// Images in memory: a resize to the size they have keeps their pixels, and their iterators
// may write.
template <class Image>
struct RoiStorage {
  typedef typename Image::value_type value_type;
  typedef typename Image::traverser traverser;
  typedef typename Image::Accessor accessor;
  static traverser upperLeft(Image& image) { return image.upperLeft(); }
  static accessor accessorOf(Image& image) { return image.accessor(); }
  static void fit(Image& image, const vigra::Size2D& size) {
    if (image.size() != size) image.resize(size.x, size.y, value_type());
  }
  static value_type read(const Image& image, int x, int y) { return image(x, y); }
  static value_type readForWriting(Image& image, int x, int y) { return image(x, y); }
};

template <class Image, class Mask>
class ROIImage {
 public:
  typedef Image image_type;
  typedef Mask mask_type;
  typedef typename Image::value_type image_value_type;
  typedef typename Mask::value_type mask_value_type;
  typedef typename RoiStorage<Image>::traverser image_traverser;
  typedef typename Image::const_traverser image_const_traverser;
  typedef typename RoiStorage<Mask>::traverser mask_traverser;
  typedef typename Mask::const_traverser mask_const_traverser;
  typedef typename RoiStorage<Image>::accessor ImageAccessor;
  typedef typename Image::ConstAccessor ImageConstAccessor;
  typedef typename RoiStorage<Mask>::accessor MaskAccessor;
  typedef typename Mask::ConstAccessor MaskConstAccessor;

  // Image and mask 0 x 0, region all zero.
  ROIImage() = default;
  virtual ~ROIImage() = default;  // the mask goes first, then the image
  ROIImage(const ROIImage&) = delete;
  ROIImage& operator=(const ROIImage&) = delete;

  // Makes r the region and sizes image and mask to it (1 x 1 for an empty region); what a
  // resize keeps is the storage's rule.
  void setROI(const vigra::Rect2D& r) {
    m_region = r;
    const vigra::Size2D size = r.isEmpty() ? vigra::Size2D(1, 1) : r.size();
    RoiStorage<Image>::fit(m_image, size);
    RoiStorage<Mask>::fit(m_mask, size);
  }
  const vigra::Rect2D& roi() const { return m_region; }

  // Image pixel at panorama (x, y); a zero pixel outside the region. On a writable image a
  // cached block is fetched for writing, so it counts as modified.
  image_value_type getPixel(int x, int y) {
    if (!m_region.contains(vigra::Point2D(x, y))) return image_value_type();
    return RoiStorage<Image>::readForWriting(m_image, x - m_region.left(), y - m_region.top());
  }
  image_value_type getPixel(int x, int y) const {
    if (!m_region.contains(vigra::Point2D(x, y))) return image_value_type();
    return RoiStorage<Image>::read(m_image, x - m_region.left(), y - m_region.top());
  }
  // Mask value at panorama (x, y); 0 outside the region.
  mask_value_type getMask(int x, int y) const {
    if (!m_region.contains(vigra::Point2D(x, y))) return mask_value_type();
    return RoiStorage<Mask>::read(m_mask, x - m_region.left(), y - m_region.top());
  }

  // Iterators placed so that panorama coordinates address image and mask: the upper-left one
  // stands at panorama (0, 0), the lower-right one at the region's lower-right corner. Only
  // positions inside the region may be used. An image without pixels is a precondition
  // violation of the image library.
  image_traverser imageUpperLeft() {
    return RoiStorage<Image>::upperLeft(m_image) - vigra::Diff2D(m_region.upperLeft());
  }
  image_traverser imageLowerRight() {
    return RoiStorage<Image>::upperLeft(m_image) + vigra::Diff2D(m_region.size());
  }
  image_const_traverser imageUpperLeft() const {
    return m_image.upperLeft() - vigra::Diff2D(m_region.upperLeft());
  }
  image_const_traverser imageLowerRight() const { return m_image.upperLeft() + vigra::Diff2D(m_region.size()); }
  mask_traverser maskUpperLeft() {
    return RoiStorage<Mask>::upperLeft(m_mask) - vigra::Diff2D(m_region.upperLeft());
  }
  mask_traverser maskLowerRight() {
    return RoiStorage<Mask>::upperLeft(m_mask) + vigra::Diff2D(m_region.size());
  }
  mask_const_traverser maskUpperLeft() const { return m_mask.upperLeft() - vigra::Diff2D(m_region.upperLeft()); }
  mask_const_traverser maskLowerRight() const { return m_mask.upperLeft() + vigra::Diff2D(m_region.size()); }

  vigra::triple<image_traverser, image_traverser, ImageAccessor> imageRange() {
    return vigra::triple<image_traverser, image_traverser, ImageAccessor>(
        imageUpperLeft(), imageLowerRight(), RoiStorage<Image>::accessorOf(m_image));
  }
  vigra::triple<image_const_traverser, image_const_traverser, ImageConstAccessor> imageRange() const {
    return vigra::triple<image_const_traverser, image_const_traverser, ImageConstAccessor>(
        imageUpperLeft(), imageLowerRight(), m_image.accessor());
  }
  vigra::triple<mask_traverser, mask_traverser, MaskAccessor> maskRange() {
    return vigra::triple<mask_traverser, mask_traverser, MaskAccessor>(
        maskUpperLeft(), maskLowerRight(), RoiStorage<Mask>::accessorOf(m_mask));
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

// The disk-cached storage.
#include "vigra_ext/CachedFileImageROI.h"
