#include "kjblend/LargePages.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace kjblend {
namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below one huge page the heap serves better.
constexpr std::size_t kLarge = kHugePage;

std::size_t mappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* allocateLarge(std::size_t bytes) {
  if (bytes < kLarge) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  // Over-map by one huge page and trim both ends, so the block starts on a huge-page boundary.
  const std::size_t size = mappedSize(bytes);
  void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t end = start + size + kHugePage;
  if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  void* p = reinterpret_cast<void*>(aligned);
  ::madvise(p, size, MADV_HUGEPAGE);  // a hint: without it the pages are ordinary ones
  return p;
}

void freeLarge(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes < kLarge) std::free(p);
  else ::munmap(p, mappedSize(bytes));
}

void* allocateZeroed(std::size_t bytes) {
  if (bytes < kLarge) {
    void* p = std::calloc(bytes ? bytes : 1, 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // Huge pages would turn one written pixel into 2 MiB of zeros.
  ::madvise(p, bytes, MADV_NOHUGEPAGE);
  return p;
}

void freeZeroed(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes < kLarge) std::free(p);
  else ::munmap(p, bytes);
}

}  // namespace kjblend
