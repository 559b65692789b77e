#include "kjblend/LargePages.h"

#include "platform/large_block.h"

#include <algorithm>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace kjblend {
namespace {

// Below one huge page the heap serves better.
constexpr std::size_t kLarge = std::size_t(2) << 20;

}  // namespace

void* allocateLarge(std::size_t bytes) {
  if (bytes < kLarge) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  return platform::mapLargePages(bytes);
}

std::uint64_t residentLarge(std::uint64_t bytes, std::uint64_t touched) {
  const auto roundUp = [](std::uint64_t n, std::uint64_t to) { return (n + to - 1) / to * to; };
  touched = std::min(touched, bytes);
  if (touched == 0) return 0;
  // A heap block need not start on a page: its touched bytes may straddle one page more.
  if (bytes < kLarge) return roundUp(touched, std::uint64_t(::sysconf(_SC_PAGESIZE))) + std::uint64_t(::sysconf(_SC_PAGESIZE));
  return roundUp(touched, kLarge);
}

void freeLarge(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes < kLarge) std::free(p);
  else platform::unmapLargePages(p, bytes);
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
