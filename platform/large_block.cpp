#include "platform/large_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace platform {

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;
// Below this a large page would mostly hold nothing.
constexpr std::size_t kMappedFrom = std::size_t(1) << 20;
constexpr std::size_t kMaxAlignment = 4096;

// Stored just before the block: how to give it back.
struct Header {
  void* base;
  std::size_t length;  // as mapped by mapLargePages; 0 for heap memory
};

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void* mapLargePages(std::size_t bytes) {
  if (bytes > SIZE_MAX / 2 - kLargePage) throw std::bad_alloc();
  const std::size_t size = roundUp(bytes ? bytes : 1, kLargePage);
  // Over-map by one large page and trim both ends, so that the pages start on a boundary.
  void* map = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) throw std::bad_alloc();
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(map);
  const std::uintptr_t aligned = roundUp(start, kLargePage);
  if (aligned > start) munmap(map, aligned - start);
  const std::uintptr_t end = start + size + kLargePage;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  void* pages = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // Only advice: without large pages the memory works the same, just with more faults.
  madvise(pages, size, MADV_HUGEPAGE);
#endif
  return pages;
}

void unmapLargePages(void* pages, std::size_t bytes) noexcept {
  if (pages) munmap(pages, roundUp(bytes ? bytes : 1, kLargePage));
}

void* allocateLargeBlock(std::size_t bytes, std::size_t alignment) {
  if (alignment == 0 || alignment > kMaxAlignment || (alignment & (alignment - 1)) != 0)
    throw std::bad_alloc();
  if (alignment < alignof(Header)) alignment = alignof(Header);
  const std::size_t offset = roundUp(sizeof(Header), alignment);
  if (bytes > SIZE_MAX / 2 - offset - kLargePage) throw std::bad_alloc();
  const std::size_t total = offset + bytes;
  char* start = nullptr;
  Header header{nullptr, 0};
  if (total >= kMappedFrom) {
    try {
      start = static_cast<char*>(mapLargePages(total));
      header = {start, total};
    } catch (const std::bad_alloc&) {
      // The heap may still have room.
    }
  }
  if (!start) {
    void* p = std::aligned_alloc(alignment, roundUp(total, alignment));
    if (!p) throw std::bad_alloc();
    start = static_cast<char*>(p);
    header = {p, 0};
  }
  char* block = start + offset;
  *reinterpret_cast<Header*>(block - sizeof(Header)) = header;
  return block;
}

void freeLargeBlock(void* block) {
  if (!block) return;
  const Header header =
      *reinterpret_cast<const Header*>(static_cast<char*>(block) - sizeof(Header));
  if (header.length)
    unmapLargePages(header.base, header.length);
  else
    std::free(header.base);
}

}  // namespace platform
