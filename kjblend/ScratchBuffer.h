// Working storage that is kept from one use to the next: it grows when asked for more and is
// never cleared, so a blend of many layers allocates and zero-fills its images only once.
#pragma once

#include "kjblend/LargePages.h"

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace kjblend {

template <class V>
class ScratchBuffer {
  static_assert(std::is_trivially_destructible<V>::value, "scratch elements are never destroyed");

 public:
  ScratchBuffer() = default;
  ScratchBuffer(ScratchBuffer&& o) noexcept : data_(o.data_), capacity_(o.capacity_) {
    o.data_ = nullptr;
    o.capacity_ = 0;
  }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(ScratchBuffer&&) = delete;
  ~ScratchBuffer() { freeLarge(data_, capacity_ * sizeof(V)); }

  void swap(ScratchBuffer& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(capacity_, o.capacity_);
  }

  // At least count elements; the contents are undefined. Growth takes a quarter more than
  // asked, so overlaps of slightly different sizes do not reallocate each time.
  V* get(std::size_t count) { return grow(count, grownCount(count), true); }
  // What get(count) takes from an empty buffer.
  static constexpr std::size_t grownCount(std::size_t count) { return count + count / 4; }
  // For storage of one size for good: exactly count elements, and none constructed; the
  // caller constructs those it uses, so pages it never reaches stay unmapped.
  V* getUnconstructed(std::size_t count) { return grow(count, count, false); }

 private:
  V* grow(std::size_t count, std::size_t grown, bool construct) {
    if (count > capacity_) {
      V* fresh = static_cast<V*>(allocateLarge(grown * sizeof(V)));
      // Plain numbers stay unset; pixel classes are constructed once, when the storage grows.
      if constexpr (!std::is_trivially_default_constructible<V>::value)
        if (construct) std::uninitialized_default_construct_n(fresh, grown);
      freeLarge(data_, capacity_ * sizeof(V));
      data_ = fresh;
      capacity_ = grown;
    }
    return data_;
  }

  V* data_ = nullptr;
  std::size_t capacity_ = 0;
};

// An image of interleaved float channels on reused storage.
class FloatPlane {
 public:
  void resize(int width, int height, int channels) {
    width_ = width;
    height_ = height;
    channels_ = channels;
    data_ = storage_.get(std::size_t(width) * std::size_t(height) * std::size_t(channels));
  }
  // Trades images with o, storage and all.
  void swap(FloatPlane& o) noexcept {
    storage_.swap(o.storage_);
    std::swap(data_, o.data_);
    std::swap(width_, o.width_);
    std::swap(height_, o.height_);
    std::swap(channels_, o.channels_);
  }
  int width() const { return width_; }
  int height() const { return height_; }
  int channels() const { return channels_; }
  std::size_t rowLength() const { return std::size_t(width_) * std::size_t(channels_); }
  float* row(int y) { return data_ + std::size_t(y) * rowLength(); }
  const float* row(int y) const { return data_ + std::size_t(y) * rowLength(); }

 private:
  ScratchBuffer<float> storage_;
  float* data_ = nullptr;
  int width_ = 0, height_ = 0, channels_ = 0;
};

}  // namespace kjblend
