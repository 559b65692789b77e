// Storage for the blender's large images on transparent huge pages where the system grants them
// (madvise): a first touch then costs one fault per 2 MiB instead of one per 4 KiB, which is
// most of what a fresh panorama-sized image costs. Small requests go to the heap.
#pragma once

#include <cstddef>
#include <new>

namespace kjblend {

void* allocateLarge(std::size_t bytes);  // throws std::bad_alloc
void freeLarge(void* p, std::size_t bytes) noexcept;

template <class T>
struct LargePageAllocator {
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using pointer = T*;
  using const_pointer = const T*;
  using reference = T&;
  using const_reference = const T&;
  template <class U>
  struct rebind {
    using other = LargePageAllocator<U>;
  };
  LargePageAllocator() = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocateLarge(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { freeLarge(p, n * sizeof(T)); }
  // vigra's images construct their pixels through the allocator.
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }
  template <class U>
  void destroy(U* p) {
    p->~U();
  }
  friend bool operator==(const LargePageAllocator&, const LargePageAllocator&) { return true; }
  friend bool operator!=(const LargePageAllocator&, const LargePageAllocator&) { return false; }
};

}  // namespace kjblend
