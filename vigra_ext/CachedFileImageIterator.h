// 2-D iterators over CachedFileImage in vigra's image-iterator conventions, so that the
// library's algorithms (copyImage, importImage, exportImage, ...) walk cached images. An
// iterator caches the pointer of its row and pins that row's block while it stands on it;
// only changes of y go through the cache. The writable kind marks each block it is placed
// on as modified.
#pragma once

#include <iterator>
#include <type_traits>

#include <vigra/diff2d.hxx>
#include <vigra/iteratortags.hxx>
#include <vigra/iteratortraits.hxx>
#include <vigra/utilities.hxx>

#include "vigra_ext/CachedFileImage.h"

namespace vigra {

// Walks one column of a cached image; each step is a row change of the 2-D iterator.
template <class Iterator2D>
class CachedFileImageColumnIterator {
 public:
  typedef typename Iterator2D::value_type value_type;
  typedef typename Iterator2D::reference reference;
  typedef typename Iterator2D::pointer pointer;
  typedef std::ptrdiff_t difference_type;
  // Random access holds for position arithmetic, but a step is not a pointer increment: it moves
  // the pin to another row and may throw when that row cannot be fetched.
  typedef std::random_access_iterator_tag iterator_category;

  explicit CachedFileImageColumnIterator(const Iterator2D& i) : i_(i) {}

  reference operator*() const { return *i_; }
  pointer operator->() const { return &*i_; }
  // Leaves the iterator and its pin where they are. With d = 0 the pinned row is read; with
  // another d, such as 3, the row three below is fetched without a pin, so the reference is for
  // immediate use.
  reference operator[](difference_type d) const { return i_(0, static_cast<int>(d)); }
  CachedFileImageColumnIterator& operator++() { ++i_.y; return *this; }
  CachedFileImageColumnIterator& operator--() { --i_.y; return *this; }
  // The copy takes a pin of its own on the old row, so it can still be read after i_ has moved on.
  // The prefix form avoids that extra trip through the cache.
  CachedFileImageColumnIterator operator++(int) { CachedFileImageColumnIterator t(*this); ++i_.y; return t; }
  CachedFileImageColumnIterator operator--(int) { CachedFileImageColumnIterator t(*this); --i_.y; return t; }
  CachedFileImageColumnIterator& operator+=(difference_type d) { i_.y += static_cast<int>(d); return *this; }
  CachedFileImageColumnIterator& operator-=(difference_type d) { i_.y -= static_cast<int>(d); return *this; }
  CachedFileImageColumnIterator operator+(difference_type d) const { CachedFileImageColumnIterator t(*this); t += d; return t; }
  CachedFileImageColumnIterator operator-(difference_type d) const { CachedFileImageColumnIterator t(*this); t -= d; return t; }
  difference_type operator-(const CachedFileImageColumnIterator& o) const { return i_.y - o.i_.y; }
  // Column and image are not compared, so the comparisons make sense only between iterators made
  // from the same column.
  bool operator==(const CachedFileImageColumnIterator& o) const { return i_.y == o.i_.y; }
  bool operator!=(const CachedFileImageColumnIterator& o) const { return i_.y != o.i_.y; }
  bool operator<(const CachedFileImageColumnIterator& o) const { return i_.y < o.i_.y; }
  bool operator<=(const CachedFileImageColumnIterator& o) const { return i_.y <= o.i_.y; }
  bool operator>(const CachedFileImageColumnIterator& o) const { return i_.y > o.i_.y; }
  bool operator>=(const CachedFileImageColumnIterator& o) const { return i_.y >= o.i_.y; }

 private:
  // A full 2-D iterator held by value: its pin keeps the current row in memory for as long as this
  // object stands there.
  Iterator2D i_;
};

// Position is the pair x and y, and row_ points at pixel 0 of row y. A pin is held exactly while
// row_ is non-null, and it belongs to row y.v_ of image_; constructors, assignment, moveTo and the
// destructor keep these three members in step.
template <class T, bool Writable>
class BasicCachedFileImageIterator {
 public:
  // The read-only kind holds a pointer to a const image, so it can be made from one and hands out
  // const references.
  typedef typename std::conditional<Writable, CachedFileImage<T>, const CachedFileImage<T>>::type
      image_type;
  typedef T value_type;
  typedef T PixelType;
  typedef typename std::conditional<Writable, T&, const T&>::type reference;
  typedef reference index_reference;
  typedef typename std::conditional<Writable, T*, const T*>::type pointer;
  typedef Diff2D difference_type;
  typedef image_traverser_tag iterator_category;
  typedef pointer row_iterator;
  typedef CachedFileImageColumnIterator<BasicCachedFileImageIterator> column_iterator;
  typedef int MoveX;

  // The row member: every change goes through the cache and moves the pin.
  class MoveY {
   public:
    // owner_ points at the iterator that contains this member, so a copied MoveY would move the
    // pin of the wrong iterator. The outer constructors build a new one with their own this
    // instead.
    MoveY(const MoveY&) = delete;
    // Takes over the row number only; owner_ stays, so the iterator on the left moves its own pin.
    MoveY& operator=(const MoveY& o) { owner_->moveTo(o.v_); return *this; }
    MoveY& operator=(int y) { owner_->moveTo(y); return *this; }
    MoveY& operator++() { owner_->moveTo(v_ + 1); return *this; }
    MoveY& operator--() { owner_->moveTo(v_ - 1); return *this; }
    // Returns nothing, because the old value could not be handed back as a MoveY that cannot be
    // copied.
    void operator++(int) { owner_->moveTo(v_ + 1); }
    void operator--(int) { owner_->moveTo(v_ - 1); }
    MoveY& operator+=(int d) { owner_->moveTo(v_ + d); return *this; }
    MoveY& operator-=(int d) { owner_->moveTo(v_ - d); return *this; }
    // Lets y be used as a plain number. The converting constructor relies on it too, as v_ of the
    // other iterator kind is private to it.
    operator int() const { return v_; }
    int operator-(const MoveY& o) const { return v_ - o.v_; }
    bool operator==(const MoveY& o) const { return v_ == o.v_; }
    bool operator!=(const MoveY& o) const { return v_ != o.v_; }
    bool operator<(const MoveY& o) const { return v_ < o.v_; }
    bool operator<=(const MoveY& o) const { return v_ <= o.v_; }
    bool operator>(const MoveY& o) const { return v_ > o.v_; }
    bool operator>=(const MoveY& o) const { return v_ >= o.v_; }

   private:
    friend class BasicCachedFileImageIterator;
    MoveY(BasicCachedFileImageIterator* owner, int v) : v_(v), owner_(owner) {}
    int v_;
    BasicCachedFileImageIterator* owner_;
  };

  // Has no image, so moving it just changes x and y, and it must be assigned from a placed
  // iterator before a pixel is read.
  BasicCachedFileImageIterator() : x(0), y(this, 0) {}
  BasicCachedFileImageIterator(int x0, int y0, image_type* image)
      : x(x0), y(this, y0), image_(image) {
    // Runs after image_ is set, since pin does nothing without an image. If the fetch throws, the
    // destructor does not run, and row_ has not been set.
    pin(y0);
  }
  // The copy pins the row for itself instead of sharing the pin of o, because both destructors
  // will release one.
  BasicCachedFileImageIterator(const BasicCachedFileImageIterator& o)
      : x(o.x), y(this, o.y.v_), image_(o.image_) {
    pin(o.y.v_);
  }
  // A writable iterator also serves where a read-only one is asked for.
  template <bool W, class = typename std::enable_if<W && !Writable>::type>
  BasicCachedFileImageIterator(const BasicCachedFileImageIterator<T, W>& o)
      : x(o.x), y(this, o.y), image_(o.image()) {
    pin(o.y);
  }
  BasicCachedFileImageIterator& operator=(const BasicCachedFileImageIterator& o) {
    // Assigning an iterator to itself changes nothing, so the cache is left alone.
    if (this == &o) return *this;
    if (image_ != o.image_) {
      // The pin must go back to the old image while image_ and y still describe it. Afterwards
      // row_ is null, so moveTo below asks the new image for a row without naming an old one to
      // release.
      unpin();
      image_ = o.image_;
    }
    x = o.x;
    moveTo(o.y.v_);
    return *this;
  }
  ~BasicCachedFileImageIterator() { unpin(); }

  BasicCachedFileImageIterator& operator+=(const Diff2D& d) {
    x += d.x;
    moveTo(y.v_ + d.y);
    return *this;
  }
  BasicCachedFileImageIterator& operator-=(const Diff2D& d) {
    x -= d.x;
    moveTo(y.v_ - d.y);
    return *this;
  }
  // The copy first pins the current row and then moves, so this costs two cache calls where +=
  // costs one.
  BasicCachedFileImageIterator operator+(const Diff2D& d) const {
    BasicCachedFileImageIterator t(*this);
    t += d;
    return t;
  }
  BasicCachedFileImageIterator operator-(const Diff2D& d) const {
    BasicCachedFileImageIterator t(*this);
    t -= d;
    return t;
  }
  Diff2D operator-(const BasicCachedFileImageIterator& o) const {
    return Diff2D(x - o.x, y.v_ - o.y.v_);
  }
  // Compares position only; iterators of two different images at the same x and y are equal.
  bool operator==(const BasicCachedFileImageIterator& o) const {
    return x == o.x && y.v_ == o.y.v_;
  }
  bool operator!=(const BasicCachedFileImageIterator& o) const { return !(*this == o); }

  // Goes straight through the cached pointer without lock or lookup, so y must be a row of the
  // image and x a column of it.
  reference operator*() const { return row_[x]; }
  pointer operator->() const { return row_ + x; }
  // Pixels of other rows are fetched but not pinned: use the reference at once.
  reference operator()(int dx, int dy) const {
    // The pinned row needs no cache call. With y at 10, (2, -1) takes the other path and reads row
    // 9 at x + 2; that fetch may in turn displace the block behind an earlier unpinned reference.
    if (dy == 0) return row_[x + dx];
    return otherRow(y.v_ + dy)[x + dx];
  }
  reference operator[](const Diff2D& d) const { return (*this)(d.x, d.y); }

  // The raw pointer carries no pin: this iterator must stay alive and on its row while the pointer
  // is used. Outside the image the result is null, with no offset added.
  row_iterator rowIterator() const { return row_ ? row_ + x : nullptr; }
  column_iterator columnIterator() const { return column_iterator(*this); }

  // The pinned row, null outside the image.
  pointer rowPointer() const { return row_; }
  image_type* image() const { return image_; }

  // A plain int, since moving along a row stays within the pinned memory.
  MoveX x;
  MoveY y;

 private:
  // For constructors only, where no row is held yet; the -1 says that there is none to release.
  void pin(int newY) {
    if (image_) row_ = image_->repin(-1, newY, Writable);
  }
  void unpin() {
    // Here -1 stands for the new row, so the old one is released and none is taken. Testing row_
    // keeps an iterator outside the image from releasing a pin it does not have.
    if (image_ && row_) image_->repin(y.v_, -1, Writable);
    row_ = nullptr;
  }
  // After a failed fetch the iterator keeps its y and, while its block is still in memory,
  // its row.
  void moveTo(int newY) {
    // The cache is needed when a row must be released or the new one lies inside. For a height of
    // 100, going from 99 to 100 releases row 99, going from 100 to 101 just changes y, and going
    // back to 99 pins it again.
    if (image_ && (row_ || (newY >= 0 && newY < image_->height()))) {
      bool kept = true;
      try {
        // One call hands over the old row and the new one together, so y.v_ must still name the
        // old row at this point.
        row_ = image_->repin(row_ ? y.v_ : -1, newY, Writable, &kept);
      } catch (...) {
        // The old pin is gone in this case; clearing row_ stops a later move or the destructor
        // from releasing it a second time.
        if (!kept) row_ = nullptr;
        throw;
      }
    }
    // Set last, so that an exception above leaves y at the old row.
    y.v_ = newY;
  }
  pointer otherRow(int row) const;

  // Not owned: the image must outlive its iterators, as their destructors still call it to release
  // a pin.
  image_type* image_ = nullptr;
  pointer row_ = nullptr;
};

template <class T, bool Writable>
typename BasicCachedFileImageIterator<T, Writable>::pointer
BasicCachedFileImageIterator<T, Writable>::otherRow(int row) const {
  // Chosen at compile time, so the read-only kind never asks its const image for a row to write.
  if constexpr (Writable)
    return image_->fetchRowForWriting(row);
  else
    return image_->fetchRow(row);
}

// Read-only iterators get the read-only accessor by default.
template <class T>
struct IteratorTraits<BasicCachedFileImageIterator<T, false>>
    : public IteratorTraitsBase<BasicCachedFileImageIterator<T, false>> {
  typedef typename AccessorTraits<T>::default_const_accessor DefaultAccessor;
  typedef DefaultAccessor default_accessor;
  // Rows sit in separate blocks that come and go, so the distance in memory from one row to the
  // next is not fixed, and algorithms must step through y.
  typedef VigraFalseType hasConstantStrides;
};

template <class T>
struct IteratorTraits<BasicCachedFileImageIterator<T, true>>
    : public IteratorTraitsBase<BasicCachedFileImageIterator<T, true>> {
  typedef typename AccessorTraits<T>::default_accessor DefaultAccessor;
  typedef DefaultAccessor default_accessor;
  typedef VigraFalseType hasConstantStrides;
};

// Defined here because building a traverser needs the complete iterator class. Row 0 is fetched
// and pinned at once, and for this writable kind its block counts as modified even if no pixel is
// written.
template <class T>
typename CachedFileImage<T>::traverser CachedFileImage<T>::upperLeft() {
  return traverser(0, 0, this);
}
template <class T>
typename CachedFileImage<T>::traverser CachedFileImage<T>::lowerRight() {
  // One past the last column and row: for a 640 x 480 image it stands at (640, 480), holds no row
  // and serves as an end mark.
  return traverser(width_, height_, this);
}
template <class T>
typename CachedFileImage<T>::const_traverser CachedFileImage<T>::upperLeft() const {
  return const_traverser(0, 0, this);
}
template <class T>
typename CachedFileImage<T>::const_traverser CachedFileImage<T>::lowerRight() const {
  return const_traverser(width_, height_, this);
}

// Argument objects for vigra's algorithms, as for BasicImage.
template <class T>
triple<ConstCachedFileImageIterator<T>, ConstCachedFileImageIterator<T>,
       typename CachedFileImage<T>::ConstAccessor>
srcImageRange(const CachedFileImage<T>& img) {
  // The upper-left iterator in the result keeps the first row pinned for as long as the triple
  // lives.
  return triple<ConstCachedFileImageIterator<T>, ConstCachedFileImageIterator<T>,
                typename CachedFileImage<T>::ConstAccessor>(img.upperLeft(), img.lowerRight(),
                                                            img.accessor());
}
template <class T, class Accessor>
triple<ConstCachedFileImageIterator<T>, ConstCachedFileImageIterator<T>, Accessor>
srcImageRange(const CachedFileImage<T>& img, Accessor a) {
  return triple<ConstCachedFileImageIterator<T>, ConstCachedFileImageIterator<T>, Accessor>(
      img.upperLeft(), img.lowerRight(), a);
}
template <class T>
pair<ConstCachedFileImageIterator<T>, typename CachedFileImage<T>::ConstAccessor> srcImage(
    const CachedFileImage<T>& img) {
  return pair<ConstCachedFileImageIterator<T>, typename CachedFileImage<T>::ConstAccessor>(
      img.upperLeft(), img.accessor());
}
template <class T>
pair<ConstCachedFileImageIterator<T>, typename CachedFileImage<T>::ConstAccessor> maskImage(
    const CachedFileImage<T>& img) {
  return srcImage(img);
}
template <class T>
triple<CachedFileImageIterator<T>, CachedFileImageIterator<T>,
       typename CachedFileImage<T>::Accessor>
destImageRange(CachedFileImage<T>& img) {
  // A non-const image selects the writable traversers; pass an image that is only read to
  // srcImageRange, which does not mark blocks as modified.
  return triple<CachedFileImageIterator<T>, CachedFileImageIterator<T>,
                typename CachedFileImage<T>::Accessor>(img.upperLeft(), img.lowerRight(),
                                                       img.accessor());
}
template <class T>
pair<CachedFileImageIterator<T>, typename CachedFileImage<T>::Accessor> destImage(
    CachedFileImage<T>& img) {
  return pair<CachedFileImageIterator<T>, typename CachedFileImage<T>::Accessor>(
      img.upperLeft(), img.accessor());
}

// A copy of a range: the upper-left iterator is copied (and fetches its row) before the
// lower-right one, whose row of a whole image lies outside it and fetches nothing.
template <class Iterator, class Accessor>
triple<Iterator, Iterator, Accessor> copyCachedImageRange(
    const triple<Iterator, Iterator, Accessor>& range) {
  return triple<Iterator, Iterator, Accessor>(range.first, range.second, range.third);
}

}  // namespace vigra
