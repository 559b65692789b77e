// Row access for disk-backed block-cached images. A row handle pins its row, so the block
// that holds it cannot be evicted while the handle lives, whatever other look-ups (of this
// image, its mask or any other cached image) happen meanwhile. Pixels are read straight
// from the pinned row; a handle is moved with one cache lock per row change.
#pragma once

#include <utility>

#include "vigra_ext/CachedFileImage.h"
#include "vigra_ext/interpolators/RowAccess.h"

namespace vigra_ext {

template <class T, bool Writable, class Accessor>
class RowAccess<vigra::BasicCachedFileImageIterator<T, Writable>, Accessor> {
 public:
  using Iterator = vigra::BasicCachedFileImageIterator<T, Writable>;
  using value_type = typename Accessor::value_type;

  class Row {
   public:
    Row() = default;
    value_type operator[](int c) const { return acc_(pin_.get() + (x0_ + c)); }

   private:
    friend class RowAccess;
    Row(vigra::CachedFileImageRowPin<T> pin, int x0, Accessor acc)
        : pin_(std::move(pin)), x0_(x0), acc_(acc) {}
    vigra::CachedFileImageRowPin<T> pin_;
    int x0_ = 0;
    Accessor acc_{};
  };

  // Keeps the image and the corner only: the iterator's own pin goes with the iterator.
  RowAccess(const Iterator& upperLeft, Accessor acc)
      : image_(upperLeft.image()), x0_(upperLeft.x), y0_(upperLeft.y), acc_(acc) {}

  Row row(int r) const { return Row(image_->pinRow(y0_ + r), x0_, acc_); }
  void move(Row& row, int r) const {
    if (row.pin_)
      row.pin_.repin(y0_ + r);
    else
      row = this->row(r);
  }
  // Handles hold their pins; the access itself holds nothing.
  void release() const {}
  // Nothing to ask for ahead: a row is only reached through its pin.
  void prefetch(int, int) const {}

 private:
  const vigra::CachedFileImage<T>* image_;
  int x0_;
  int y0_;
  Accessor acc_;
};

}  // namespace vigra_ext
