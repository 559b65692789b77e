/*
 * Scrambles in two passes, a block permutation and then a repeating XOR over dst; 40 bytes give
 * just one permuted block.
 */
#include "publish/MyCryptoop.h"

void MyCryptoop::Crypt(const unsigned char* src, unsigned char* dst, std::int32_t len) const {
  if (len <= 0) return;
  const std::int64_t n = len;
  std::int64_t i = 0;
  for (; i < n - 20; i += 20)
    for (int k = 0; k < 20; ++k) dst[i + kPermutation[k]] = src[i + k];
  for (std::int64_t j = i; j < n; ++j) dst[j] = src[j];
  for (std::int64_t j = 0; j < n; ++j) dst[j] ^= kKey[j % 20];
}
