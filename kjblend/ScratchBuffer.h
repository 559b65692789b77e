// Working storage that is kept from one use to the next: it grows when asked for more and is
// never cleared, so a blend of many layers allocates and zero-fills its images only once.
#pragma once

#include <cstddef>
#include <memory>

namespace kjblend {

template <class V>
class ScratchBuffer {
 public:
  // At least count elements; the contents are undefined.
  V* get(std::size_t count) {
    if (count > capacity_) {
      data_.reset();
      data_.reset(new V[count]);  // default-initialised: no fill
      capacity_ = count;
    }
    return data_.get();
  }
  std::size_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<V[]> data_;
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
