// The process-wide memory budget of all disk-backed images: grants 2 MiB blocks, keeps the
// images in the order of their last cache miss and makes the least recently missed image
// give a block up when the budget is used up. One lock guards every image's block state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <list>
#include <memory>
#include <mutex>

namespace vigra {

// What the director needs of an image, whatever its pixel type.
class CachedFileImageBase {
 public:
  virtual ~CachedFileImageBase() = default;
  virtual int numBlocksAllocated() const = 0;
  virtual int numBlocksNeeded() const = 0;
  // Evicts one block (written to the swap file first when modified).
  virtual void swapOutBlock() = 0;
  // The same where a block can go, or false: rows are pinned without the lock, so a block
  // counted as evictable a moment ago may be held by now.
  virtual bool trySwapOutBlock() = 0;
  // One line on standard output.
  virtual void print() const = 0;
  // Resident blocks that no row pin holds; only those can be evicted.
  virtual int numBlocksEvictable() const = 0;
  // Used by the director's reset for images still registered: gives every block back,
  // closes the swap file and leaves the image empty (0 x 0) and unregistered.
  virtual void detach() = 0;
};

class CachedFileImageDirector {
 public:
  static constexpr std::int32_t kBlockSize = 2097152;
  static constexpr std::int64_t kDefaultAllocation = 1073741824;

  static CachedFileImageDirector& getInstance();

  // Allowed only while no image is registered (vigra::PreconditionViolation otherwise).
  void setAllocation(std::int64_t bytes);
  std::int64_t getAllocation() const;
  std::int64_t totalBlocks() const;
  // Negative while pinned rows hold the cache over its budget.
  std::int64_t availableBlocks() const;
  std::int32_t blockSize() const { return kBlockSize; }
  std::uint64_t cacheMisses() const;
  std::size_t numImages() const;

  // End of a stitch run: images still registered are detached (not deleted: their owners
  // may still hold them), then the block pool goes back to the system.
  void reset();

  // The lock of the whole cache. Recursive: a miss of one image evicts blocks of others.
  std::recursive_mutex& mutex() const { return mutex_; }

  // The operations below are the images' side of the protocol; callers hold mutex().
  // Registers a new image; the answer is always 1 block.
  int requestBlocksForNewImage(int blocksRequested, CachedFileImageBase* image);
  // True when the image may take one more block, false when it must give one of its own up.
  bool registerCacheMiss(CachedFileImageBase* image);
  // Takes one block over the budget, when every resident block is pinned.
  void grantBlockOverBudget(const CachedFileImageBase* image);
  // Gives back the block a failed swap-in was granted (or freed for itself).
  void giveBackBlock();
  // Takes the image out of the list and adds its blocks back to the budget.
  void releaseImage(CachedFileImageBase* image, int blocksAllocated);
  // Makes the least recently missed image with an evictable block give one up.
  bool freeBlock();
  // Block buffers: pooled 2 MiB chunks; a larger size (a single row wider than a block)
  // comes from the heap. std::bad_alloc when no memory can be had.
  void* allocateBlock(std::size_t bytes = kBlockSize);
  void deallocateBlock(void* buffer, std::size_t bytes = kBlockSize);

  CachedFileImageDirector(const CachedFileImageDirector&) = delete;
  CachedFileImageDirector& operator=(const CachedFileImageDirector&) = delete;

 private:
  CachedFileImageDirector();
  ~CachedFileImageDirector();
  struct Pool;

  mutable std::recursive_mutex mutex_;
  std::int64_t allocation_;
  std::int64_t totalBlocks_;
  std::int64_t availableBlocks_;
  std::uint64_t cacheMisses_ = 0;
  std::unique_ptr<Pool> pool_;
  std::list<CachedFileImageBase*> images_;  // least recently missed first
};

}  // namespace vigra
