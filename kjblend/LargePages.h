// Storage for the blender's large images on transparent huge pages where the system grants them
// (madvise): a first touch then costs one fault per 2 MiB instead of one per 4 KiB, which is
// most of what a fresh panorama-sized image costs. Small requests go to the heap.
// Canvas-sized images that photos cover only in places take zeroed pages instead: ordinary
// pages mapped on first touch, so the empty canvas is never written and costs no memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace kjblend {

void* allocateLarge(std::size_t bytes);  // throws std::bad_alloc
void freeLarge(void* p, std::size_t bytes) noexcept;
// What touching the first `touched` bytes of allocateLarge(bytes) makes resident at most: whole
// huge pages where it is mapped, whole small pages where it comes from the heap.
std::uint64_t residentLarge(std::uint64_t bytes, std::uint64_t touched);

// Zero-filled storage whose pages materialise when first written; throws std::bad_alloc.
void* allocateZeroed(std::size_t bytes);
void freeZeroed(void* p, std::size_t bytes) noexcept;

enum class Pages { huge, zeroed };

template <class T, Pages kind>
struct PageAllocator {
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using pointer = T*;
  using const_pointer = const T*;
  using reference = T&;
  using const_reference = const T&;
  template <class U>
  struct rebind {
    using other = PageAllocator<U, kind>;
  };
  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U, kind>&) {}
  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    return static_cast<T*>(kind == Pages::huge ? allocateLarge(bytes) : allocateZeroed(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (kind == Pages::huge) freeLarge(p, n * sizeof(T));
    else freeZeroed(p, n * sizeof(T));
  }
  // vigra's images construct their pixels through the allocator.
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }
  template <class U>
  void destroy(U* p) {
    p->~U();
  }
  friend bool operator==(const PageAllocator&, const PageAllocator&) { return true; }
  friend bool operator!=(const PageAllocator&, const PageAllocator&) { return false; }
};

template <class T>
using LargePageAllocator = PageAllocator<T, Pages::huge>;
// Images made with it start as zeros only when constructed with vigra::SkipInitialization.
template <class T>
using ZeroedPageAllocator = PageAllocator<T, Pages::zeroed>;

}  // namespace kjblend
