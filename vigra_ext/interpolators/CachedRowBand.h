// The remap road's row access for disk-backed block-cached images: the rows a sampler has
// used stay pinned in a small table (one slot per row number modulo 64, more than the
// widest kernel window), so that neighbouring samples read their rows without touching the
// cache's shared pin counts. release() lets go of them all; the remap loop calls it after
// every destination row, which bounds what one sampler keeps in memory. One band belongs to
// one sampler on one thread.
#pragma once

#include <array>

#include "vigra_ext/CachedFileImage.h"
#include "vigra_ext/interpolators/RowAccess.h"

namespace vigra_ext {

template <class T, bool Writable, class Accessor>
class RowBand<vigra::BasicCachedFileImageIterator<T, Writable>, Accessor> {
 public:
  using Iterator = vigra::BasicCachedFileImageIterator<T, Writable>;
  using value_type = typename Accessor::value_type;
  // Rows held at once: any run of this many consecutive rows stays pinned together.
  static constexpr int kSlots = 64;

  class Row {
   public:
    Row() = default;
    value_type operator[](int c) const { return acc_(row_ + c); }

   private:
    friend class RowBand;
    const T* row_ = nullptr;  // already moved to the access's first column
    Accessor acc_{};
  };

  RowBand(const Iterator& upperLeft, Accessor acc)
      : image_(upperLeft.image()), x0_(upperLeft.x), y0_(upperLeft.y), acc_(acc) {}

  Row row(int r) const {
    Row h;
    h.row_ = fetch(r);
    h.acc_ = acc_;
    return h;
  }
  void move(Row& h, int r) const { h.row_ = fetch(r); }
  // Row r from the access's first column on, pinned until release() or until a row kSlots
  // away takes its slot.
  const T* rowPointer(int r) const { return fetch(r); }

  // Asks the processor for pixel (c, r) ahead of its read, where the row is pinned already.
  void prefetch(int r, int c) const {
    const int y = y0_ + r;
    const Slot& s = slots_[static_cast<unsigned>(y) % kSlots];
    if (s.y == y) prefetchLine(s.pin.get() + x0_ + c);
  }

  void release() const {
    for (Slot& s : slots_) {
      s.pin.release();
      s.y = -1;
    }
  }

 private:
  struct Slot {
    vigra::CachedFileImageRowPin<T> pin;
    int y = -1;
  };

  const T* fetch(int r) const {
    const int y = y0_ + r;
    Slot& s = slots_[static_cast<unsigned>(y) % kSlots];
    if (s.y != y) {
      s.y = -1;  // stays unset if the cache throws
      if (s.pin)
        s.pin.repin(y);
      else
        s.pin = image_->pinRow(y);
      s.y = y;
    }
    return s.pin.get() + x0_;
  }

  const vigra::CachedFileImage<T>* image_;
  int x0_;
  int y0_;
  Accessor acc_;
  mutable std::array<Slot, kSlots> slots_;
};

}  // namespace vigra_ext
