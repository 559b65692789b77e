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
  std::size_t length;  // of the mapping; 0 for heap memory
};

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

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
    // Over-map by one large page so that the block can start on a large-page boundary.
    const std::size_t length = roundUp(total, kLargePage) + kLargePage;
    void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map != MAP_FAILED) {
      char* base = static_cast<char*>(map);
      start = reinterpret_cast<char*>(
          roundUp(reinterpret_cast<std::uintptr_t>(base), kLargePage));
#ifdef MADV_HUGEPAGE
      // Only advice: without large pages the block works the same, just with more faults.
      madvise(start, roundUp(total, kLargePage), MADV_HUGEPAGE);
#endif
      header = {map, length};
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
    munmap(header.base, header.length);
  else
    std::free(header.base);
}

}  // namespace platform
