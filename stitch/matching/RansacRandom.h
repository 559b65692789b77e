// The sample generator of the homography filter: values 0..32767 whatever the C library's
// RAND_MAX, from the classic linear congruential rule, so runs with one seed repeat.
#pragma once

#include <cstdint>

class RansacRandom {
 public:
  static constexpr int kMax = 32767;

  explicit RansacRandom(std::uint32_t seed = 1) : state_(seed) {}
  void seed(std::uint32_t seed) { state_ = seed; }
  int operator()() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7fffu);
  }

 private:
  std::uint32_t state_;
};
