#include "stitch/zsift/SiftImage.h"

#include <new>

#include "platform/large_block.h"

namespace zsift {

namespace {
constexpr std::size_t kImageAlignment = 128;
constexpr std::size_t kSpareFloats = 32;
}  // namespace

float* allocateSiftPixels(int rows, int cols) {
  if (rows < 0 || cols < 0) throw std::bad_alloc();
  const std::size_t bytes =
      (static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) + kSpareFloats) *
      sizeof(float);
  // A detector touches every pixel of a dozen fresh images: large pages save most faults.
  return static_cast<float*>(platform::allocateLargeBlock(bytes, kImageAlignment));
}

void freeSiftPixels(float* pixels) { platform::freeLargeBlock(pixels); }

}  // namespace zsift
