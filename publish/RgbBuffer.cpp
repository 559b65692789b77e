/*
 * Works out the byte size of an RGB picture, testing each product by division before multiplying,
 * then allocates it uninitialised.
 */
#include "publish/RgbBuffer.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

bool rgbBufferBytes(long long width, long long height, std::size_t& bytes) {
  if (width <= 0 || height <= 0) return false;
  // The toolkit image counts its pixels in an int.
  if (width > INT_MAX / height) return false;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Matters where size_t has 32 bits: INT_MAX pixels times three would wrap there.
  if (pixels > SIZE_MAX / 3) return false;
  bytes = pixels * 3;
  return true;
}

unsigned char* mallocRgbBuffer(long long width, long long height) {
  std::size_t bytes = 0;
  if (!rgbBufferBytes(width, height, bytes)) return nullptr;
  return static_cast<unsigned char*>(std::malloc(bytes));
}
