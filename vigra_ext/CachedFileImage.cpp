/*
 * Pages an image's rows between memory and its own swap file, one block of rows at a time. A
 * non-null entry in rows_ is a hit; a null one leads, under the director's lock, to
 * swapInBlockLocked, which finds room by a grant, an eviction or going over budget, then reads the
 * block or fills it with the initial value. Eviction withdraws the block's row pointers, checks
 * its pins, writes it if dirty and frees the buffer. Row pointers, pins and clean flags are atomic
 * because repin uses them without the lock. initialize sets up the state that every fetch relies
 * on, and deallocate takes it down.
 */
#include "vigra_ext/CachedFileImage.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>

#include <vigra/error.hxx>

#include "platform/run_temp_dir.h"
#include "zeriv_utils/diagnostics.h"

namespace vigra {
namespace {

// Recursive because methods that hold the lock call others that take it again: swapInBlockLocked
// calls numBlocksEvictable.
typedef std::lock_guard<std::recursive_mutex> CacheLock;

CachedFileImageDirector& director() { return CachedFileImageDirector::getInstance(); }

const char kSwapTemplate[] = ".reproject_tmpXXXXXX";
const char kNoUniqueName[] = "kjblend: unable to create image swap file.\n";
const char kSeekError[] = "Unable to seek within temporary file.\n";
const char kReadError[] = "kjblend: error reading from image swap file.\n";
const char kWriteError[] =
    "kjblend: error writing to image swap file.\nMost likely cause: No space for temporary "
    "files.\nMake sure that there is enough space in the temporary directory\n";
const char kOutOfBlocks[] =
    "kjblend: Out of memory blocks. Try using the -m flag to increase the amount of memory to "
    "use, or use the -b flag to decrease the block size\nreason: cache miss, 0 blocks "
    "allocated, 0 blocks available.";

// Largest power of two whose rows fit into one block: its exponent. Width 0 and rows wider
// than a block get one row per block.
int rowShiftFor(std::int64_t rowBytes) {
  if (rowBytes <= 0) return 0;
  double t = std::floor(static_cast<double>(CachedFileImageDirector::kBlockSize) /
                        static_cast<double>(static_cast<std::uint64_t>(rowBytes)));
  if (t < 2) return 0;
  auto n = static_cast<std::uint64_t>(t);
  // For a quotient of 349 the loop stops at 8, since 349 >> 9 is 0, which gives 256 rows per
  // block. A power of two lets y >> rowShift_ find the block of a row.
  int shift = 0;
  while ((n >> (shift + 1)) != 0) ++shift;
  return shift;
}

// Fresh atomics in the given state (std::atomic is neither copyable nor, before C++20,
// initialised by default).
template <class A, class V>
void assignAtomics(std::vector<A>& v, std::size_t n, V value) {
  std::vector<A> fresh(n);
  for (auto& a : fresh) a.store(value, std::memory_order_relaxed);
  // The swap replaces the whole storage, so no other thread may be using the image while its state
  // is rebuilt.
  v.swap(fresh);
}

[[noreturn]] void throwSwapError(const platform::SwapFileError& e, const char* text) {
  // The system's reason goes to the log; the exception carries the fixed message.
  ZERIV_ERROR(e.what());
  if (e.kind() == platform::SwapFileError::Kind::Seek) throw std::runtime_error(kSeekError);
  throw std::runtime_error(text);
}

}  // namespace

template <class T>
CachedFileImage<T>::CachedFileImage() = default;

template <class T>
CachedFileImage<T>::CachedFileImage(int width, int height) {
  vigra_precondition(width >= 0 && height >= 0,
                     "CachedFileImage::CachedFileImage(int width, int height): width and height "
                     "must be >= 0.\n");
  resize(width, height, value_type());
}

template <class T>
CachedFileImage<T>::CachedFileImage(Size2D size) : CachedFileImage(size.x, size.y) {}

template <class T>
CachedFileImage<T>::~CachedFileImage() {
  // An image that holds nothing is destroyed without touching the director or its lock.
  if (!registered_ && resident_.empty() && !swapFile_.isOpen()) return;
  CacheLock lock(director().mutex());
  deallocate();
}

template <class T>
void CachedFileImage<T>::resize(int width, int height, const value_type& initial) {
  vigra_precondition(width >= 0 && height >= 0,
                     "CachedFileImage::resize(int width, int height, value_type const &): width "
                     "and height must be >= 0.\n");
  CacheLock lock(director().mutex());
  // Must come before initialize changes rowBytes_: the old buffers are handed back with the size
  // computed from the old row width.
  deallocate();
  width_ = width;
  height_ = height;
  initial_ = initial;
  initialize();
}

template <class T>
void CachedFileImage<T>::initialize() {
  rowBytes_ = static_cast<std::int64_t>(width_) * static_cast<std::int64_t>(sizeof(T));
  rowShift_ = rowShiftFor(rowBytes_);
  const std::int64_t rpb = std::int64_t(1) << rowShift_;
  // Rounds up: 1000 rows at shift 8 give (1000 + 255) >> 8 = 4 blocks, the last with 232 rows.
  // Height 0 gives 0.
  blocksNeeded_ = static_cast<int>((static_cast<std::int64_t>(height_) + rpb - 1) >> rowShift_);
  // A height-0 image still holds block 0, so the per-block state has at least one entry.
  const std::size_t nb = static_cast<std::size_t>(std::max(1, blocksNeeded_));
  assignAtomics(rows_, static_cast<std::size_t>(height_), static_cast<T*>(nullptr));
  buffers_.assign(nb, nullptr);
  assignAtomics(pins_, nb, 0);
  // An untouched block counts as clean because filling it with initial_ again gives the same
  // pixels, so it can be dropped without a write.
  assignAtomics(clean_, nb, true);
  inFile_.assign(nb, false);
  resident_.clear();
  mark_ = -1;
  blocksAllocated_ = 0;

  T* buffer = nullptr;
  // registered_ is set after the request returns, so the handler releases only a registration that
  // took effect. It passes 1 for block 0, because blocksAllocated_ is still 0 at that point.
  try {
    director().requestBlocksForNewImage(blocksNeeded_, this);
    registered_ = true;
    buffer = static_cast<T*>(director().allocateBlock(blockBufferBytes()));
  } catch (...) {
    // Left empty and unregistered, as a default-constructed image.
    if (registered_) director().releaseImage(this, 1);
    registered_ = false;
    width_ = height_ = 0;
    blocksNeeded_ = 0;
    rowShift_ = 0;
    rowBytes_ = 0;
    rows_.clear();
    buffers_.clear();
    pins_.clear();
    clean_.clear();
    inFile_.clear();
    throw;
  }
  fill(buffer, static_cast<std::size_t>(rowsInBlock(0)) * static_cast<std::size_t>(width_));
  buffers_[0] = buffer;
  pointRows(0, buffer);
  resident_.push_back(0);
  blocksAllocated_ = 1;
  mark_ = 0;
}

// Drops the content without writing dirty blocks, and does not consult the pins: row pointers
// obtained earlier are invalid afterwards. Buffers are freed before buffers_ is cleared, since
// that table holds the only pointers to them.
template <class T>
void CachedFileImage<T>::deallocate() {
  if (registered_) director().releaseImage(this, blocksAllocated_);
  registered_ = false;
  for (int b : resident_) director().deallocateBlock(buffers_[b], blockBufferBytes());
  resident_.clear();
  rows_.clear();
  buffers_.clear();
  pins_.clear();
  clean_.clear();
  inFile_.clear();
  blocksAllocated_ = 0;
  mark_ = -1;
  swapFile_.close();
}

template <class T>
void CachedFileImage<T>::detach() {
  CacheLock lock(director().mutex());
  deallocate();
  // With height 0, fetches fail their precondition and repin returns null, so leftover pins can
  // still be released. A later resize makes the image usable again.
  width_ = height_ = 0;
  blocksNeeded_ = 0;
  rowShift_ = 0;
  rowBytes_ = 0;
}

template <class T>
int CachedFileImage<T>::rowsInBlock(int block) const {
  const std::int64_t first = static_cast<std::int64_t>(block) << rowShift_;
  const std::int64_t end = std::min<std::int64_t>(first + (std::int64_t(1) << rowShift_), height_);
  return static_cast<int>(std::max<std::int64_t>(0, end - first));
}

template <class T>
std::size_t CachedFileImage<T>::blockBufferBytes() const {
  // The same size for all blocks of an image, even a short last one, so allocation and release
  // agree. A row wider than kBlockSize enlarges the buffer to one full row.
  return static_cast<std::size_t>(
      std::max<std::int64_t>(rowBytes_, CachedFileImageDirector::kBlockSize));
}

template <class T>
void CachedFileImage<T>::pointRows(int block, T* buffer) const {
  // Passing null withdraws the rows. The stores keep the default sequentially consistent order,
  // which the handshake between repin and tryEvictLocked needs.
  const int first = block << rowShift_;
  const int rows = rowsInBlock(block);
  for (int i = 0; i < rows; ++i)
    rows_[static_cast<std::size_t>(first + i)].store(
        buffer ? buffer + static_cast<std::size_t>(i) * static_cast<std::size_t>(width_) : nullptr);
}

template <class T>
void CachedFileImage<T>::fill(T* buffer, std::size_t pixels) const {
  std::uninitialized_fill_n(buffer, pixels, initial_);
}

template <class T>
T* CachedFileImage<T>::fetchLocked(int y, bool forWriting) const {
  vigra_precondition(y >= 0 && y < height_, "CachedFileImage: row outside the image.");
  T* row = rows_[static_cast<std::size_t>(y)].load();
  if (!row) row = swapInBlockLocked(y);
  // Comes after the load, because swapInBlockLocked sets the flag to true for a block it brings
  // in.
  if (forWriting) clean_[static_cast<std::size_t>(y >> rowShift_)].store(false);
  return row;
}

template <class T>
const T* CachedFileImage<T>::fetchRow(int y) const {
  // Takes the lock even for a resident row, unlike a pin.
  CacheLock lock(director().mutex());
  return fetchLocked(y, false);
}

template <class T>
T* CachedFileImage<T>::fetchRowForWriting(int y) {
  // The modified mark lasts as long as the block stays resident. After an eviction and reload the
  // block is clean again, so a caller must fetch again before writing more.
  CacheLock lock(director().mutex());
  return fetchLocked(y, true);
}

template <class T>
T* CachedFileImage<T>::swapInBlock(int y) {
  CacheLock lock(director().mutex());
  // Checked here because swapInBlockLocked indexes rows_ unchecked. This call does not mark the
  // block modified; writes that must survive eviction go through fetchRowForWriting.
  vigra_precondition(y >= 0 && y < height_, "CachedFileImage::swapInBlock(): row outside the image.");
  return swapInBlockLocked(y);
}

template <class T>
const T* CachedFileImage<T>::swapInBlock(int y) const {
  CacheLock lock(director().mutex());
  vigra_precondition(y >= 0 && y < height_, "CachedFileImage::swapInBlock(): row outside the image.");
  return swapInBlockLocked(y);
}

template <class T>
bool CachedFileImage<T>::unpin(int y) const {
  std::atomic<int>& pins = pins_[static_cast<std::size_t>(y >> rowShift_)];
  // A failed exchange reloads n, so the loop retries with the current count and never takes it
  // below zero. Pins are counted per block: rows 3 and 200 at shift 8 share one counter.
  int n = pins.load();
  while (n > 0 && !pins.compare_exchange_weak(n, n - 1)) {
  }
  return n > 0;
}

template <class T>
T* CachedFileImage<T>::repin(int oldY, int newY, bool forWriting, bool* oldKept) const {
  if (newY >= 0 && newY < height_) {
    // The hit path: count the pin, then look; a row still published is safe to use.
    const std::size_t block = static_cast<std::size_t>(newY >> rowShift_);
    // The pin must be counted before the row is read, mirroring the evictor, which clears the row
    // before it reads the pins. With either order reversed, both sides could miss each other and
    // the reader would keep a freed row.
    pins_[block].fetch_add(1);
    if (T* row = rows_[static_cast<std::size_t>(newY)].load()) {
      if (forWriting) clean_[block].store(false);
      if (oldKept) *oldKept = true;
      // Released after the new pin is counted, so a step from row 10 to 11 within one block takes
      // its count from 1 to 2 and back, never through 0.
      if (oldY >= 0 && oldY < height_) unpin(oldY);
      return row;
    }
    // repinLocked counts its own pin; leaving this one would keep the block from ever being
    // evicted.
    pins_[block].fetch_sub(1);
  } else {
    if (oldKept) *oldKept = true;
    if (oldY >= 0 && oldY < height_) unpin(oldY);
    return nullptr;
  }
  CacheLock lock(director().mutex());
  return repinLocked(oldY, newY, forWriting, oldKept);
}

template <class T>
T* CachedFileImage<T>::repinLocked(int oldY, int newY, bool forWriting, bool* oldKept) const {
  if (oldKept) *oldKept = true;
  // The old row is let go first, so that its block may make room for the new one.
  int oldBlock = -1;
  // oldBlock is set only if a pin was really removed, so the failure path cannot add one that was
  // not there. With room for a single block at shift 8, moving from row 255 to 256 can then evict
  // block 0 to load block 1.
  if (oldY >= 0 && oldY < height_ && unpin(oldY)) oldBlock = oldY >> rowShift_;
  if (newY < 0 || newY >= height_) return nullptr;
  T* row;
  try {
    row = fetchLocked(newY, forWriting);
  } catch (...) {
    // The lock is still held, so a block that has its buffer here cannot vanish before it is
    // pinned again. If the buffer is gone, the caller's old row pointer is dead and oldKept says
    // so.
    if (oldBlock >= 0) {
      if (buffers_[static_cast<std::size_t>(oldBlock)])
        pins_[static_cast<std::size_t>(oldBlock)].fetch_add(1);
      else if (oldKept)
        *oldKept = false;
    }
    throw;
  }
  // Added after the fetch but under the same lock, so no eviction can come between them.
  pins_[static_cast<std::size_t>(newY >> rowShift_)].fetch_add(1);
  return row;
}

template <class T>
T* CachedFileImage<T>::swapInBlockLocked(int y) const {
  // Another thread may have loaded the block while this one waited for the lock. Loading it twice
  // would leak the first buffer.
  if (T* row = rows_[static_cast<std::size_t>(y)].load()) return row;
  const int block = y >> rowShift_;
  CachedFileImageDirector& d = director();
  auto* self = const_cast<CachedFileImage*>(this);  // the director keeps non-const images
  ++misses_;
  if (!d.registerCacheMiss(self)) {
    // The evicted block's place is reused for the new one, so giveBackBlock is called only for the
    // extra evictions below. tryEvictLocked can still fail after a positive count, because readers
    // pin without the lock; the later branches then apply.
    if (numBlocksEvictable() > 0 && tryEvictLocked()) {
      // Over the budget after pinned rows: give more back while blocks are free to go.
      while (d.availableBlocks() < 0 && numBlocksEvictable() > 0 && tryEvictLocked())
        d.giveBackBlock();
    } else if (blocksAllocated_ == 0 && d.totalBlocks() == 0)
      throw std::runtime_error(kOutOfBlocks);
    else
      d.grantBlockOverBudget(this);  // every resident block is held by a row in use
  }
  // From here the block is counted for this image; a failure gives it back.
  const std::size_t bytes = blockBufferBytes();
  T* buffer = nullptr;
  try {
    buffer = static_cast<T*>(d.allocateBlock(bytes));
    // A block that was never written out has no copy to read, so it starts again from the initial
    // value.
    if (inFile_[static_cast<std::size_t>(block)])
      readBlock(block, buffer);
    else
      fill(buffer, static_cast<std::size_t>(rowsInBlock(block)) * static_cast<std::size_t>(width_));
  } catch (...) {
    d.deallocateBlock(buffer, bytes);
    d.giveBackBlock();
    throw;
  }
  // Published last: a reader that sees the rows may mark the block modified at once.
  buffers_[static_cast<std::size_t>(block)] = buffer;
  clean_[static_cast<std::size_t>(block)].store(true);
  pointRows(block, buffer);
  auto pos = resident_.insert(std::lower_bound(resident_.begin(), resident_.end(), block), block);
  // The mark ends on the last block of the run of consecutive resident blocks from here.
  while (pos + 1 != resident_.end() && *(pos + 1) == *pos + 1) ++pos;
  // Loading block 1 into {2, 3, 7} gives {1, 2, 3, 7} and moves the mark to 3.
  mark_ = *pos;
  ++blocksAllocated_;
  return rows_[static_cast<std::size_t>(y)].load();
}

// For a downward walk this recycles the recent blocks and keeps the early ones: with {0, 1, 2} and
// mark 2, block 1 goes to make room for 3, then block 2 for 4, leaving {0, 3, 4}.
template <class T>
int CachedFileImage<T>::chooseVictim() const {
  // The block before the mark, or the last one when the mark is on the first; pinned
  // blocks are passed over.
  const auto markPos = std::find(resident_.begin(), resident_.end(), mark_);
  if (markPos != resident_.end() && markPos != resident_.begin()) {
    for (auto it = markPos; it != resident_.begin();) {
      --it;
      if (pins_[static_cast<std::size_t>(*it)].load() == 0) return *it;
    }
  }
  // Also the route when the mark is unset. For {1, 2, 3, 7} with mark 3, the blocks are tried in
  // the order 2, 1, 7, 3.
  for (auto it = resident_.rbegin(); it != resident_.rend(); ++it)
    if (pins_[static_cast<std::size_t>(*it)].load() == 0) return *it;
  return -1;
}

template <class T>
void CachedFileImage<T>::swapOutBlock() {
  CacheLock lock(director().mutex());
  swapOutBlockLocked();
}

template <class T>
bool CachedFileImage<T>::trySwapOutBlock() {
  CacheLock lock(director().mutex());
  // False means nothing could be evicted; a failed write to the swap file still throws.
  return blocksAllocated_ > 0 && tryEvictLocked();
}

template <class T>
void CachedFileImage<T>::swapOutBlockLocked() const {
  if (blocksAllocated_ == 0)
    throw std::runtime_error("Attempt to free a block from an image that has no blocks.");
  if (!tryEvictLocked())
    throw std::runtime_error("Attempt to free a block from an image whose blocks are all in use.");
}

template <class T>
bool CachedFileImage<T>::tryEvictLocked() const {
  for (;;) {
    const int victim = chooseVictim();
    if (victim < 0) return false;
    const std::size_t v = static_cast<std::size_t>(victim);
    // Withdraw the rows, then look at the pins: a reader that pinned before sees its row and
    // keeps the block; one that pins after finds no row and waits for the lock.
    pointRows(victim, nullptr);
    if (pins_[v].load() != 0) {
      pointRows(victim, buffers_[v]);
      // The next pass skips this block while its pin stands, so the loop moves to another victim
      // or ends with false.
      continue;
    }
    // No reader holds the block now. A failed write leaves it resident and dirty.
    if (!clean_[v].load()) {
      try {
        writeBlock(victim);
      } catch (...) {
        // The rows must be published again: with null rows and a live buffer, the next fetch would
        // load a second copy and lose the unsaved changes.
        pointRows(victim, buffers_[v]);
        throw;
      }
    }
    resident_.erase(std::find(resident_.begin(), resident_.end(), victim));
    if (mark_ == victim) mark_ = -1;
    director().deallocateBlock(buffers_[v], blockBufferBytes());
    buffers_[v] = nullptr;
    --blocksAllocated_;
    return true;
  }
}

template <class T>
void CachedFileImage<T>::openSwapFile() const {
  try {
    // Reached on the first eviction of a dirty block, so an image that never needs one creates no
    // file.
    swapFile_ = platform::SwapFile::create(platform::runTempDir(), kSwapTemplate);
  } catch (const platform::SwapFileError& e) {
    if (e.kind() == platform::SwapFileError::Kind::NoUniqueName)
      throw std::runtime_error(kNoUniqueName);
    throw std::runtime_error(e.what());
  }
}

template <class T>
void CachedFileImage<T>::writeBlock(int block) const {
  if (!swapFile_.isOpen()) openSwapFile();
  // The offset depends on the block number alone, so a rewrite replaces the earlier copy. Block 2
  // at shift 8 with 3000-byte rows starts at 512 * 3000 = 1536000.
  const std::uint64_t offset = (static_cast<std::uint64_t>(block) << rowShift_) *
                               static_cast<std::uint64_t>(rowBytes_);
  const std::size_t bytes =
      static_cast<std::size_t>(rowsInBlock(block)) * static_cast<std::size_t>(rowBytes_);
  try {
    swapFile_.writeAt(buffers_[static_cast<std::size_t>(block)], bytes, offset);
  } catch (const platform::SwapFileError& e) {
    throwSwapError(e, kWriteError);
  }
  // Set after the write succeeds, so a block without a complete first copy is never read back.
  inFile_[static_cast<std::size_t>(block)] = true;
}

template <class T>
void CachedFileImage<T>::readBlock(int block, T* buffer) const {
  // Offset and length must match writeBlock exactly, or rows come back shifted.
  const std::uint64_t offset = (static_cast<std::uint64_t>(block) << rowShift_) *
                               static_cast<std::uint64_t>(rowBytes_);
  const std::size_t bytes =
      static_cast<std::size_t>(rowsInBlock(block)) * static_cast<std::size_t>(rowBytes_);
  try {
    swapFile_.readAt(buffer, bytes, offset);
  } catch (const platform::SwapFileError& e) {
    throwSwapError(e, kReadError);
  }
}

template <class T>
int CachedFileImage<T>::numBlocksAllocated() const {
  CacheLock lock(director().mutex());
  return blocksAllocated_;
}

template <class T>
int CachedFileImage<T>::numBlocksEvictable() const {
  // A snapshot: pins change without the lock, so the number may be outdated as soon as it is
  // returned.
  CacheLock lock(director().mutex());
  return static_cast<int>(std::count_if(resident_.begin(), resident_.end(), [this](int b) {
    return pins_[static_cast<std::size_t>(b)].load() == 0;
  }));
}

template <class T>
std::vector<int> CachedFileImage<T>::residentBlocks() const {
  CacheLock lock(director().mutex());
  return resident_;
}

template <class T>
int CachedFileImage<T>::mostRecentlyLoadedBlock() const {
  CacheLock lock(director().mutex());
  return mark_;
}

template <class T>
bool CachedFileImage<T>::isBlockClean(int block) const {
  // False for a number out of range. A dirty block that was evicted also stays false until its
  // next load, although its copy in the file is current.
  CacheLock lock(director().mutex());
  return block >= 0 && static_cast<std::size_t>(block) < clean_.size() &&
         clean_[static_cast<std::size_t>(block)].load();
}

template <class T>
bool CachedFileImage<T>::isBlockInFile(int block) const {
  // Stays true after the block is reloaded, even when newer changes in memory make the copy stale.
  CacheLock lock(director().mutex());
  return block >= 0 && static_cast<std::size_t>(block) < inFile_.size() &&
         inFile_[static_cast<std::size_t>(block)];
}

template <class T>
int CachedFileImage<T>::pinCount(int block) const {
  CacheLock lock(director().mutex());
  return block >= 0 && static_cast<std::size_t>(block) < pins_.size()
             ? pins_[static_cast<std::size_t>(block)].load()
             : 0;
}

template <class T>
bool CachedFileImage<T>::hasSwapFile() const {
  CacheLock lock(director().mutex());
  return swapFile_.isOpen();
}

template <class T>
std::uint64_t CachedFileImage<T>::cacheMisses() const {
  // Runs on across resize and detach, and includes loads that failed. Block 0, filled by
  // initialize, is not counted.
  CacheLock lock(director().mutex());
  return misses_;
}

template <class T>
void CachedFileImage<T>::print() const {
  print(std::cout);
}

template <class T>
void CachedFileImage<T>::print(std::ostream& os) const {
  CacheLock lock(director().mutex());
  os << "image " << static_cast<const void*>(this) << " blocksAllocated=" << blocksAllocated_
     << "/" << blocksNeeded_ << " mrl=";
  if (mark_ >= 0)
    os << mark_;
  else
    os << "none";
  os << " blocksInMemory={";
  for (int b : resident_) os << b << " ";
  os << "}" << std::endl;
}

#define VELMORA_INSTANTIATE_CACHED_FILE_IMAGE(T) template class CachedFileImage<T>;
// Matches the extern template declarations in the header: a pixel type outside that list has no
// definitions here to link against.
VELMORA_CACHED_FILE_IMAGE_TYPES(VELMORA_INSTANTIATE_CACHED_FILE_IMAGE)
#undef VELMORA_INSTANTIATE_CACHED_FILE_IMAGE

}  // namespace vigra
