// How the interpolators reach the rows of a source or mask image. row(r) gives a handle whose
// operator[](c) reads the pixel in column c of row r; move(handle, r) puts a handle on another
// row. Offsets count from the iterator the access was built from.
//
// This primary template serves vigra's in-memory image iterators, where a row is a plain
// pointer. Containers whose rows can move or vanish specialise it so that a handle keeps its
// row valid while it lives: the disk-backed block cache in CachedRowAccess.h, declared here
// so that no code can silently take the plain-pointer path for a cached image.
#pragma once

#include <type_traits>

#include <vigra/diff2d.hxx>

namespace vigra {
template <class T, bool Writable>
class BasicCachedFileImageIterator;
}

namespace vigra_ext {

// Asks the processor for the cache line at p. The compiler drops a plain prefetch builtin
// from a loop that does nothing else, so on x86 the instruction is spelled out.
inline void prefetchLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

template <class Iterator, class Accessor>
class RowAccess {
 public:
  using value_type = typename Accessor::value_type;

  class Row {
   public:
    Row() = default;
    value_type operator[](int c) const { return acc_(row_, c); }

   private:
    friend class RowAccess;
    Row(typename Iterator::row_iterator row, Accessor acc) : row_(row), acc_(acc) {}
    typename Iterator::row_iterator row_{};
    Accessor acc_{};
  };

  RowAccess(Iterator upperLeft, Accessor acc) : ul_(upperLeft), acc_(acc) {}

  Row row(int r) const { return Row(rowStart(r), acc_); }
  void move(Row& row, int r) const { row.row_ = rowStart(r); }
  // Nothing is held between samples here.
  void release() const {}
  // Asks the processor for pixel (c, r) ahead of its read; only where rows are plain memory.
  void prefetch(int r, int c) const {
    if constexpr (std::is_pointer<typename Iterator::row_iterator>::value) prefetchLine(rowStart(r) + c);
  }

 private:
  typename Iterator::row_iterator rowStart(int r) const {
    return (ul_ + vigra::Diff2D(0, r)).rowIterator();
  }

  Iterator ul_;
  Accessor acc_;
};

// One row handle walked over the rows of a sample window: at(r) places it on row r (the
// first time with row(), then with move()); asking for the current row again costs nothing.
template <class Access>
class RowCursor {
 public:
  explicit RowCursor(const Access& access) : access_(access) {}
  const typename Access::Row& at(int r) {
    if (!placed_) {
      row_ = access_.row(r);
      placed_ = true;
    } else if (r != current_) {
      access_.move(row_, r);
    }
    current_ = r;
    return row_;
  }

 private:
  const Access& access_;
  typename Access::Row row_;
  int current_ = 0;
  bool placed_ = false;
};

// Defined in CachedRowAccess.h.
template <class T, bool Writable, class Accessor>
class RowAccess<vigra::BasicCachedFileImageIterator<T, Writable>, Accessor>;

// The row access of a sampler that keeps its rows between samples (the remap road), with
// release() to let go of them. Rows in memory never move, so it is the plain access.
template <class Iterator, class Accessor>
class RowBand : public RowAccess<Iterator, Accessor> {
 public:
  using RowAccess<Iterator, Accessor>::RowAccess;
};

// Defined in CachedRowBand.h.
template <class T, bool Writable, class Accessor>
class RowBand<vigra::BasicCachedFileImageIterator<T, Writable>, Accessor>;

}  // namespace vigra_ext
