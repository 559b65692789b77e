#include "stitch/zsift/SiftImage.h"

#include <cstdlib>
#include <new>

namespace zsift {

namespace {
constexpr std::size_t kImageAlignment = 128;
constexpr std::size_t kSpareFloats = 32;
}  // namespace

float* allocateSiftPixels(int rows, int cols) {
  std::size_t bytes = (static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) +
                       kSpareFloats) * sizeof(float);
  bytes = (bytes + kImageAlignment - 1) / kImageAlignment * kImageAlignment;
  void* p = std::aligned_alloc(kImageAlignment, bytes);
  if (!p) throw std::bad_alloc();
  return static_cast<float*>(p);
}

void freeSiftPixels(float* pixels) { std::free(pixels); }

}  // namespace zsift
