// Iterator ranges over disk-backed images for the export, import and layer writers, and the
// copy of an in-memory 8-bit mask into a disk-backed one. Every iterator built here fetches
// the row it stands on; writable ones mark their blocks modified.
#pragma once

#include <stdexcept>
#include <utility>

#include <vigra/basicimage.hxx>
#include <vigra/stdimage.hxx>
#include <vigra/copyimage.hxx>
#include <vigra/diff2d.hxx>
#include <vigra/utilities.hxx>

#include "vigra_ext/CachedFileImage.h"

namespace vigra_ext {

// Read-only iterators at (0, 0) and (width, height).
template <class T>
std::pair<vigra::ConstCachedFileImageIterator<T>, vigra::ConstCachedFileImageIterator<T>> makeCachedImageRange(
    const vigra::CachedFileImage<T>& image) {
  return {image.upperLeft(), image.lowerRight()};
}

// Writable iterators at (0, 0) and (width, height).
template <class T>
std::pair<vigra::CachedFileImageIterator<T>, vigra::CachedFileImageIterator<T>> makeCachedImageDestRange(
    vigra::CachedFileImage<T>& image) {
  return {image.upperLeft(), image.lowerRight()};
}

// The read-only upper-left alone.
template <class T>
vigra::ConstCachedFileImageIterator<T> makeCachedImageUpperLeft(const vigra::CachedFileImage<T>& image) {
  return image.upperLeft();
}

// A rectangle (upper-left corner, exclusive lower-right corner) of a disk-backed image,
// addressed from one of its read-only iterators: that iterator moved by each corner.
template <class T>
std::pair<vigra::ConstCachedFileImageIterator<T>, vigra::ConstCachedFileImageIterator<T>> makeCachedImageRange(
    const vigra::ConstCachedFileImageIterator<T>& origin, const vigra::Rect2D& rect) {
  return {origin + vigra::Diff2D(rect.upperLeft()), origin + vigra::Diff2D(rect.lowerRight())};
}

// Copies an in-memory 8-bit mask row by row, top to bottom, into a disk-backed mask from
// dest on. Throws std::invalid_argument when the disk-backed mask is too small for it.
template <class SrcIterator, class SrcAccessor>
void copyMaskToCachedImage(vigra::triple<SrcIterator, SrcIterator, SrcAccessor> mask,
                           vigra::CachedFileImageIterator<unsigned char> dest) {
  const vigra::Diff2D size = mask.second - mask.first;
  const vigra::CachedFileImage<unsigned char>* target = dest.image();
  if (size.x < 0 || size.y < 0 || target == nullptr || dest.x < 0 || dest.y < 0 ||
      dest.x + size.x > target->width() || dest.y + size.y > target->height())
    throw std::invalid_argument("copyMaskToCachedImage(): the disk-backed mask is smaller than the mask");
  vigra::copyImage(mask.first, mask.second, mask.third, dest, typename vigra::CachedFileImage<unsigned char>::Accessor());
}

}  // namespace vigra_ext

// Instances of the 8-bit masks, built once in the library.
extern template void vigra_ext::copyMaskToCachedImage(
    vigra::triple<vigra::BImage::const_traverser, vigra::BImage::const_traverser, vigra::BImage::ConstAccessor>,
    vigra::CachedFileImageIterator<unsigned char>);
