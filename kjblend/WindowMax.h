// The largest value of every window along lines of values, in a few comparisons a value
// whatever the window's size.
#pragma once

#include <algorithm>
#include <cstddef>

namespace kjblend {

// The largest of each window of 2 radius + 1 values along a line of n (cut short at the line's
// ends), by van Herk's and Gil and Werman's blocks: within blocks of the window's length, the
// largest so far from the block's start (ahead) and from its end (behind); a window spans at
// most two blocks, so its largest is the larger of one of each. A few comparisons a value,
// whatever the radius, and the same values as a search of each window. Line i's value j is
// at(i, j); lines are handled side by side, count at a time, through ahead and behind (n x count
// each); out(i, j) may be at(i, j).
template <class At, class Out>
void windowMax(int n, int count, int radius, At at, float* ahead, float* behind, Out out) {
  const int k = 2 * radius + 1;
  for (int b0 = 0; b0 < n; b0 += k) {
    const int b1 = std::min(n, b0 + k);
    for (int i = 0; i < count; ++i) ahead[std::size_t(b0) * count + i] = at(i, b0);
    for (int j = b0 + 1; j < b1; ++j)
      for (int i = 0; i < count; ++i)
        ahead[std::size_t(j) * count + i] = std::max(ahead[std::size_t(j - 1) * count + i], at(i, j));
    for (int i = 0; i < count; ++i) behind[std::size_t(b1 - 1) * count + i] = at(i, b1 - 1);
    for (int j = b1 - 2; j >= b0; --j)
      for (int i = 0; i < count; ++i)
        behind[std::size_t(j) * count + i] = std::max(behind[std::size_t(j + 1) * count + i], at(i, j));
  }
  for (int j = 0; j < n; ++j) {
    const int first = j - radius, last = std::min(j + radius, n - 1);
    const float* a = ahead + std::size_t(last) * count;
    if (first < 0) {  // all in the first block
      for (int i = 0; i < count; ++i) out(i, j) = a[i];
      continue;
    }
    const float* b = behind + std::size_t(first) * count;
    if (first / k == last / k) {  // a window cut short inside the last block
      for (int i = 0; i < count; ++i) out(i, j) = b[i];
      continue;
    }
    for (int i = 0; i < count; ++i) out(i, j) = std::max(a[i], b[i]);
  }
}

}  // namespace kjblend
