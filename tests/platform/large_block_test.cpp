// Large blocks: aligned as asked and usable to their last byte, from the heap or mapped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/large_block.h"

namespace {

TEST(LargeBlock, AlignedAndWritableAtEverySize) {
  // Either side of the size from which blocks are mapped, and several large pages.
  const std::size_t sizes[] = {1, 1000, (std::size_t(1) << 20) - 100, std::size_t(1) << 20,
                               (std::size_t(5) << 20) + 3};
  const std::size_t alignments[] = {1, 16, 128, 4096};
  for (std::size_t bytes : sizes) {
    for (std::size_t alignment : alignments) {
      auto* p = static_cast<unsigned char*>(platform::allocateLargeBlock(bytes, alignment));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignment, 0u) << bytes << " " << alignment;
      std::memset(p, 0xab, bytes);
      EXPECT_EQ(p[0], 0xab);
      EXPECT_EQ(p[bytes - 1], 0xab);
      platform::freeLargeBlock(p);
    }
  }
  platform::freeLargeBlock(nullptr);
}

TEST(LargeBlock, RefusesWhatCannotBeMet) {
  EXPECT_THROW(platform::allocateLargeBlock(100, 3), std::bad_alloc);
  EXPECT_THROW(platform::allocateLargeBlock(100, 8192), std::bad_alloc);
  EXPECT_THROW(platform::allocateLargeBlock(SIZE_MAX - 10, 16), std::bad_alloc);
}

}  // namespace
