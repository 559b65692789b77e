// The standard 32-bit Mersenne Twister (the sequence of std::mt19937), handing out its draws
// a whole turn of its state at a time. Turning the state and tempering are written as
// four-lane vector steps (one SSE register; wider lanes would change the call ABI): the draws of a block do not depend on each other, and one call
// for 624 draws costs a fraction of 624 calls of the generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ZerivBase::Photometric {

class TwisterBlock {
 public:
  static constexpr std::size_t kSize = 624;

  explicit TwisterBlock(std::uint32_t value = 5489u) { seed(value); }

  void seed(std::uint32_t value) {
    state_[0] = value;
    for (std::uint32_t i = 1; i < kSize; ++i)
      state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
  }

  // The next kSize draws, as kSize calls of the generator would give them.
  void next(std::uint32_t* out) {
    turn();
    for (std::size_t i = 0; i < kSize; i += kLanes) store(out + i, temper(load(state_ + i)));
  }

 private:
  static constexpr std::size_t kShift = 397;
  static constexpr std::size_t kLanes = 4;
  // Whole lanes fill the block and the words from the split up to the last.
  static_assert(kSize % kLanes == 0 && (kSize - 1 - (kSize - kShift)) % kLanes == 0);
  using Lanes = std::uint32_t __attribute__((vector_size(kLanes * sizeof(std::uint32_t))));

  static Lanes load(const std::uint32_t* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static void store(std::uint32_t* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

  // One state word from the word, its successor and the word kShift on; the same step on
  // scalars and on lanes.
  template <class T>
  static T mixed(T word, T successor, T shifted) {
    const T y = (word & 0x80000000u) | (successor & 0x7fffffffu);
    return shifted ^ (y >> 1) ^ ((T{} - (y & 1u)) & 0x9908b0dfu);
  }
  template <class T>
  static T temper(T y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    return y ^ (y >> 18);
  }

  // Each word reads its successor before that is turned, and the word kShift on, which past
  // the end is one turned kSize - kShift words earlier: far enough back for whole lanes.
  void turn() {
    std::uint32_t* s = state_;
    constexpr std::size_t split = kSize - kShift;  // 227
    std::size_t i = 0;
    for (; i + kLanes <= split; i += kLanes)
      store(s + i, mixed(load(s + i), load(s + i + 1), load(s + i + kShift)));
    for (; i < split; ++i) s[i] = mixed(s[i], s[i + 1], s[i + kShift]);
    for (; i < kSize - 1; i += kLanes)
      store(s + i, mixed(load(s + i), load(s + i + 1), load(s + i - split)));
    s[kSize - 1] = mixed(s[kSize - 1], s[0], s[kShift - 1]);
  }

  std::uint32_t state_[kSize];
};

}  // namespace ZerivBase::Photometric
