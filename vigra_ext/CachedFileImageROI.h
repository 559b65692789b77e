// How a remapped image kept on disk (an RGB cached image with its 8-bit cached mask) serves
// as a ROIImage: sized afresh, all zero, on every region, read through row pins, and its
// iterators read only (blocks are written through the remap's own row pins).
#pragma once

#include <vigra/diff2d.hxx>

#include <utility>

#include "vigra_ext/CachedFileImage.h"
#include "vigra_ext/ROIImage.h"  // each includes the other; either may come first

namespace vigra_ext {

template <class T>
struct RoiStorage<vigra::CachedFileImage<T>> {
  typedef vigra::CachedFileImage<T> Image;
  typedef typename Image::const_traverser traverser;
  typedef typename Image::ConstAccessor accessor;
  static traverser upperLeft(Image& image) { return std::as_const(image).upperLeft(); }
  static accessor accessorOf(Image& image) { return std::as_const(image).accessor(); }
  static void fit(Image& image, const vigra::Size2D& size) { image.resize(size.x, size.y, T()); }
  static T read(const Image& image, int x, int y) { return image.pinRow(y)[x]; }
  static T readForWriting(Image& image, int x, int y) { return image.pinRowForWriting(y)[x]; }
};

}  // namespace vigra_ext
