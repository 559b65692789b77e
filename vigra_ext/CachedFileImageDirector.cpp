#include "vigra_ext/CachedFileImageDirector.h"

#include <algorithm>
#include <limits>
#include <new>

#include <boost/pool/pool.hpp>
#include <vigra/error.hxx>

#include "zeriv_utils/diagnostics.h"

namespace vigra {
namespace {

constexpr std::size_t kFirstGrowth = 32;

std::int64_t blocksFor(std::int64_t bytes) {
  return bytes / CachedFileImageDirector::kBlockSize +
         (bytes % CachedFileImageDirector::kBlockSize != 0 ? 1 : 0);
}

}  // namespace

// Block buffers are recycled here during a stitch and go back to the system only on reset.
struct CachedFileImageDirector::Pool {
  boost::pool<> chunks{static_cast<std::size_t>(kBlockSize), kFirstGrowth};
};

CachedFileImageDirector& CachedFileImageDirector::getInstance() {
  static CachedFileImageDirector director;
  return director;
}

CachedFileImageDirector::CachedFileImageDirector()
    : allocation_(kDefaultAllocation),
      totalBlocks_(blocksFor(kDefaultAllocation)),
      availableBlocks_(totalBlocks_),
      pool_(new Pool) {}

CachedFileImageDirector::~CachedFileImageDirector() = default;

void CachedFileImageDirector::setAllocation(std::int64_t bytes) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  vigra_precondition(images_.empty(),
                     "CachedFileImageDirector: attempt to change allocation after images have "
                     "already been created.");
  vigra_precondition(bytes >= 0 && blocksFor(bytes) <= std::numeric_limits<std::int32_t>::max(),
                     "CachedFileImageDirector::setAllocation(): the allocation must be between 0 "
                     "and 2^31 blocks.");
  allocation_ = bytes;
  totalBlocks_ = blocksFor(bytes);
  availableBlocks_ = totalBlocks_;
}

std::int64_t CachedFileImageDirector::getAllocation() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return allocation_;
}

std::int64_t CachedFileImageDirector::totalBlocks() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return totalBlocks_;
}

std::int64_t CachedFileImageDirector::availableBlocks() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return availableBlocks_;
}

std::uint64_t CachedFileImageDirector::cacheMisses() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return cacheMisses_;
}

std::size_t CachedFileImageDirector::numImages() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return images_.size();
}

int CachedFileImageDirector::requestBlocksForNewImage(int /*blocksRequested*/,
                                                      CachedFileImageBase* image) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (availableBlocks_ >= 1) {
    --availableBlocks_;
  } else if (freeBlock()) {
    // the freed block goes straight to the new image
  } else if (totalBlocks_ > 0) {
    // Every resident block is pinned by a row in use somewhere.
    grantBlockOverBudget(image);
  } else {
    throw std::runtime_error(
        "CachedFileImageDirector::requestBlocksForNewImage(): no blocks available and attempt "
        "to free blocks failed.");
  }
  images_.push_back(image);
  return 1;
}

bool CachedFileImageDirector::registerCacheMiss(CachedFileImageBase* image) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ++cacheMisses_;
  // Out of the list while blocks are freed, so that a miss never takes from itself.
  images_.remove(image);
  try {
    // Normally one block is freed; after pinned rows pushed the cache over its budget, the
    // deficit is paid back first.
    while (availableBlocks_ <= 0 && freeBlock()) ++availableBlocks_;
  } catch (...) {
    images_.push_back(image);  // a failed eviction elsewhere leaves this image registered
    throw;
  }
  images_.push_back(image);
  if (availableBlocks_ > 0) {
    --availableBlocks_;
    return true;
  }
  return false;
}

void CachedFileImageDirector::grantBlockOverBudget(const CachedFileImageBase* image) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  --availableBlocks_;
  ZERIV_WARN("all " << totalBlocks_ << " cache blocks are held by rows in use; image " << image
                    << " takes one more block (" << -availableBlocks_
                    << " over the budget)");
}

void CachedFileImageDirector::giveBackBlock() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ++availableBlocks_;
}

void CachedFileImageDirector::releaseImage(CachedFileImageBase* image, int blocksAllocated) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  availableBlocks_ += blocksAllocated;
  images_.remove(image);
}

bool CachedFileImageDirector::freeBlock() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (CachedFileImageBase* image : images_) {
    if (image->trySwapOutBlock()) return true;
  }
  return false;
}

void* CachedFileImageDirector::allocateBlock(std::size_t bytes) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (bytes > static_cast<std::size_t>(kBlockSize)) return ::operator new(bytes);
  void* chunk = pool_->chunks.malloc();
  // Later growth is one block at a time: the first 32 cover a typical stitch.
  pool_->chunks.set_next_size(1);
  if (!chunk) throw std::bad_alloc();
  return chunk;
}

void CachedFileImageDirector::deallocateBlock(void* buffer, std::size_t bytes) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!buffer) return;
  if (bytes > static_cast<std::size_t>(kBlockSize))
    ::operator delete(buffer);
  else
    pool_->chunks.free(buffer);
}

void CachedFileImageDirector::reset() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Every owner should have destroyed its images by now; those left are emptied, not
  // deleted, since the director does not own them.
  while (!images_.empty()) {
    CachedFileImageBase* image = images_.front();
    ZERIV_WARN("image " << image << " is still registered at reset; its blocks are released");
    image->detach();
    images_.remove(image);  // detach unregisters; this guards against an image that did not
  }
  pool_.reset(new Pool);
}

}  // namespace vigra
