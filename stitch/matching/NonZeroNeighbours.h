// Nearest neighbours that never include a point at distance 0 (the query itself, or an
// identical descriptor), taken from a k-nearest search that does return such points.
#pragma once

#include <algorithm>
#include <limits>
#include <vector>

// raw(ask, indices, squaredDistances) fills ask neighbours nearest first, missing ones with
// a negative index. Asks for one more than k and drops zero distances, widening the search
// while zero-distance points crowd it. Missing neighbours get index -1 and the largest float
// value. Returns how many were found.
template <class RawSearch>
int nearestNonZero(RawSearch&& raw, int points, int k, int* indices, double* squaredDistances) {
  int found = 0;
  if (points > 0 && k > 0) {
    int ask = std::min(k + 1, points);
    thread_local std::vector<int> idx;
    thread_local std::vector<double> dist;
    for (;;) {
      idx.assign(ask, -1);
      dist.assign(ask, std::numeric_limits<double>::max());
      raw(ask, idx.data(), dist.data());
      int zeros = 0;
      found = 0;
      for (int i = 0; i < ask; ++i) {
        if (idx[i] < 0) break;
        if (dist[i] == 0.0) {
          ++zeros;
        } else if (found < k) {
          indices[found] = idx[i];
          squaredDistances[found] = dist[i];
          ++found;
        }
      }
      if (found == k || ask >= points) break;
      ask = std::min(points, ask + zeros);
    }
  }
  for (int i = found; i < k; ++i) {
    indices[i] = -1;
    squaredDistances[i] = std::numeric_limits<float>::max();
  }
  return found;
}
