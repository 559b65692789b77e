// An image whose rows live in blocks of at most 2 MiB, only some of them in memory; a block
// that has to make room goes to a swap file private to the image and is read back when one
// of its rows is needed again. Walk it with the iterators of CachedFileImageIterator.h, or
// hold a row with a pin: a held row's block is never evicted. Pins and reads of resident
// rows take no lock, so threads may read one image at once; misses and eviction are
// serialised by the director's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <type_traits>
#include <vector>

#include <vigra/accessor.hxx>
#include <vigra/diff2d.hxx>
#include <vigra/rgbvalue.hxx>
#include <vigra/utilities.hxx>

#include "platform/swap_file.h"
#include "vigra_ext/CachedFileImageDirector.h"

// The pixel types that exist as cached images; instantiations are generated from this list.
#define VELMORA_CACHED_FILE_IMAGE_TYPES(X) \
  X(unsigned char)                         \
  X(vigra::RGBValue<unsigned char>)        \
  X(vigra::RGBValue<short>)                \
  X(vigra::RGBValue<unsigned short>)

namespace vigra {

template <class T, bool Writable>
class BasicCachedFileImageIterator;
// Reads only; never marks a block modified.
template <class T>
using ConstCachedFileImageIterator = BasicCachedFileImageIterator<T, false>;
// Marks every block it is placed on as modified.
template <class T>
using CachedFileImageIterator = BasicCachedFileImageIterator<T, true>;

template <class T, bool Writable>
class BasicCachedFileImageRowPin;
template <class T>
using CachedFileImageRowPin = BasicCachedFileImageRowPin<T, false>;
template <class T>
using CachedFileImageWriteRowPin = BasicCachedFileImageRowPin<T, true>;

template <class T>
class CachedFileImage : public CachedFileImageBase {
 public:
  typedef T value_type;
  typedef T PixelType;
  typedef T& reference;
  typedef const T& const_reference;
  typedef T* pointer;
  typedef const T* const_pointer;
  typedef CachedFileImageIterator<T> traverser;
  typedef ConstCachedFileImageIterator<T> const_traverser;
  typedef traverser Iterator;
  typedef const_traverser ConstIterator;
  typedef Diff2D difference_type;
  typedef Size2D size_type;
  typedef typename AccessorTraits<T>::default_accessor Accessor;
  typedef typename AccessorTraits<T>::default_const_accessor ConstAccessor;

  // 0 x 0, unregistered, holds nothing.
  CachedFileImage();
  // All pixels zero. vigra::PreconditionViolation on a negative size.
  CachedFileImage(int width, int height);
  explicit CachedFileImage(Size2D size);
  ~CachedFileImage() override;
  CachedFileImage(const CachedFileImage&) = delete;
  CachedFileImage& operator=(const CachedFileImage&) = delete;

  // Discards the content: every pixel reads as `initial` afterwards.
  void resize(int width, int height, const value_type& initial);
  void resize(int width, int height) { resize(width, height, value_type()); }
  void resize(Size2D size) { resize(size.x, size.y, value_type()); }

  int width() const { return width_; }
  int height() const { return height_; }
  Size2D size() const { return Size2D(width_, height_); }
  bool isInside(const Diff2D& d) const {
    return d.x >= 0 && d.y >= 0 && d.x < width_ && d.y < height_;
  }

  // Iterators (defined in CachedFileImageIterator.h). The lower-right one stands on row
  // `height`, so it fetches nothing.
  traverser upperLeft();
  traverser lowerRight();
  const_traverser upperLeft() const;
  const_traverser lowerRight() const;
  Accessor accessor() { return Accessor(); }
  ConstAccessor accessor() const { return ConstAccessor(); }

  // Row fetches, 0 <= y < height. The pointer is not pinned: another miss (of any image,
  // on any thread) may evict its block. Code that keeps rows uses pins or iterators.
  const T* fetchRow(int y) const;
  // As fetchRow, and marks the row's block modified whether or not a pixel then changes.
  T* fetchRowForWriting(int y);
  // The miss path of the fetches: brings the block of row y into memory (a resident block
  // is returned as it is). Not pinned either.
  T* swapInBlock(int y);
  const T* swapInBlock(int y) const;

  // Pinned row fetches: the row stays in memory while the pin lives.
  CachedFileImageRowPin<T> pinRow(int y) const;
  CachedFileImageWriteRowPin<T> pinRowForWriting(int y);

  const value_type& initialValue() const { return initial_; }
  int rowsPerBlock() const { return 1 << rowShift_; }
  int rowShift() const { return rowShift_; }
  int numBlocksAllocated() const override;
  int numBlocksNeeded() const override { return blocksNeeded_; }
  int numBlocksEvictable() const override;
  // Block state, for diagnostics and tests.
  std::vector<int> residentBlocks() const;
  int mostRecentlyLoadedBlock() const;  // -1 while unset
  bool isBlockClean(int block) const;
  bool isBlockInFile(int block) const;
  int pinCount(int block) const;
  bool hasSwapFile() const;
  std::uint64_t cacheMisses() const;

  void swapOutBlock() override;
  bool trySwapOutBlock() override;
  void print() const override;
  void print(std::ostream& os) const;
  void detach() override;

 private:
  template <class, bool>
  friend class BasicCachedFileImageIterator;
  template <class, bool>
  friend class BasicCachedFileImageRowPin;

  // Releases the pin on row oldY (if >= 0) and pins row newY (if inside the image),
  // fetching it, with the modified mark when forWriting. A resident row is pinned without the
  // lock; a miss takes it. When the fetch fails, the old pin stays if its block is still in
  // memory; *oldKept tells whether it did.
  T* repin(int oldY, int newY, bool forWriting, bool* oldKept = nullptr) const;
  T* repinLocked(int oldY, int newY, bool forWriting, bool* oldKept) const;
  // Takes one pin off the block of row y; false when it had none (emptied under the pin).
  bool unpin(int y) const;

  // Everything below runs with the director's lock held.
  void initialize();
  void deallocate();
  T* fetchLocked(int y, bool forWriting) const;
  T* swapInBlockLocked(int y) const;
  void swapOutBlockLocked() const;
  // Evicts an unpinned block; false when every resident block is pinned (also when a reader
  // pinned the chosen one meanwhile).
  bool tryEvictLocked() const;
  int chooseVictim() const;
  void writeBlock(int block) const;
  void readBlock(int block, T* buffer) const;
  void openSwapFile() const;
  int rowsInBlock(int block) const;
  std::size_t blockBufferBytes() const;
  void pointRows(int block, T* buffer) const;
  void fill(T* buffer, std::size_t pixels) const;

  value_type initial_{};
  int rowShift_ = 0;
  mutable int blocksAllocated_ = 0;
  int blocksNeeded_ = 0;
  bool registered_ = false;
  std::int64_t rowBytes_ = 0;
  // Cache state: changes under the director's lock, except that readers pin resident rows
  // and mark blocks modified without it. A row pointer is published after its block's
  // buffer, and an evictor withdraws the pointers before it checks the pins, so a reader
  // either sees the pointer with its pin counted or sees no pointer and takes the lock.
  mutable std::vector<int> resident_;               // ascending block numbers
  mutable int mark_ = -1;                           // most recently loaded block, -1 unset
  mutable std::vector<std::atomic<T*>> rows_;       // per row: its place in the buffer, or null
  mutable std::vector<T*> buffers_;                 // per block: its buffer while resident
  mutable std::vector<std::atomic<int>> pins_;      // per block: live row pins
  mutable std::vector<std::atomic<bool>> clean_;    // per block: reload gives the same bytes
  mutable std::vector<bool> inFile_;                // per block: has a copy in the swap file
  mutable platform::SwapFile swapFile_;
  mutable std::uint64_t misses_ = 0;
  int width_ = 0;
  int height_ = 0;
};

#define VELMORA_DECLARE_CACHED_FILE_IMAGE(T) extern template class CachedFileImage<T>;
VELMORA_CACHED_FILE_IMAGE_TYPES(VELMORA_DECLARE_CACHED_FILE_IMAGE)
#undef VELMORA_DECLARE_CACHED_FILE_IMAGE

// Holds one row of a cached image in memory; movable, not copyable.
template <class T, bool Writable>
class BasicCachedFileImageRowPin {
 public:
  typedef typename std::conditional<Writable, CachedFileImage<T>, const CachedFileImage<T>>::type
      image_type;
  typedef typename std::conditional<Writable, T*, const T*>::type pointer;

  BasicCachedFileImageRowPin() = default;
  BasicCachedFileImageRowPin(image_type& image, int y)
      : image_(&image), y_(y), row_(image.repin(-1, y, Writable)) {}
  ~BasicCachedFileImageRowPin() { release(); }
  BasicCachedFileImageRowPin(BasicCachedFileImageRowPin&& o) noexcept
      : image_(o.image_), y_(o.y_), row_(o.row_) {
    o.row_ = nullptr;
  }
  BasicCachedFileImageRowPin& operator=(BasicCachedFileImageRowPin&& o) noexcept {
    if (this != &o) {
      release();
      image_ = o.image_;
      y_ = o.y_;
      row_ = o.row_;
      o.row_ = nullptr;
    }
    return *this;
  }
  BasicCachedFileImageRowPin(const BasicCachedFileImageRowPin&) = delete;
  BasicCachedFileImageRowPin& operator=(const BasicCachedFileImageRowPin&) = delete;

  // Moves the pin to row y of the same image.
  void repin(int y) {
    if (!image_) return;
    bool kept = true;
    try {
      row_ = image_->repin(row_ ? y_ : -1, y, Writable, &kept);
    } catch (...) {
      if (!kept) row_ = nullptr;
      throw;
    }
    y_ = y;
  }
  void release() {
    if (row_) image_->repin(y_, -1, Writable);
    row_ = nullptr;
  }

  // Null for an empty pin or a row outside the image.
  pointer get() const { return row_; }
  pointer operator->() const { return row_; }
  typename std::conditional<Writable, T&, const T&>::type operator[](int x) const {
    return row_[x];
  }
  int y() const { return y_; }
  explicit operator bool() const { return row_ != nullptr; }

 private:
  image_type* image_ = nullptr;
  int y_ = -1;
  pointer row_ = nullptr;
};

template <class T>
CachedFileImageRowPin<T> CachedFileImage<T>::pinRow(int y) const {
  return CachedFileImageRowPin<T>(*this, y);
}

template <class T>
CachedFileImageWriteRowPin<T> CachedFileImage<T>::pinRowForWriting(int y) {
  return CachedFileImageWriteRowPin<T>(*this, y);
}

}  // namespace vigra

#include "vigra_ext/CachedFileImageIterator.h"
