// The inverse look-up of a response table, with a bucket index over the table's values so
// that the bracket of a value is found in constant time instead of by a binary search. The
// index gives the very bracket the search would, so results are bit-identical to
// lookupInverse(); a table that is not non-decreasing is searched as before.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "algorithms/photometric/ResponseCurves.h"

namespace ZerivBase {
namespace Photometric {

class InverseLookup {
 public:
  InverseLookup() = default;
  explicit InverseLookup(LUT table);

  const LUT& table() const { return table_; }
  bool empty() const { return table_.empty(); }

  // lookupInverse(table(), v), to the bit.
  double operator()(double v) const {
    const LUT& t = table_;
    const std::size_t n = t.size();
    if (v >= t.back()) return t.back();
    if (v < t.front()) return 0.0;
    if (std::isnan(v)) return 0.0;  // the search would stop at entry 0
    const std::size_t k = lowerBound(v);
    if (v == 1.0) return 1.0;
    if (k == 0) return 0.0;
    if (t[k] == v) return static_cast<double>(k) / (n - 1);
    return (k - 1 + (v - t[k - 1]) / (t[k] - t[k - 1])) / (n - 1);
  }

 private:
  // The first entry not below v, for t.front() <= v < t.back().
  std::size_t lowerBound(double v) const {
    if (bucketStart_.empty()) return lowerBoundSearch(v);
    const std::size_t b = bucket(v);
    std::size_t k = bucketStart_[b];
    const std::size_t end = bucketStart_[b + 1];
    while (k < end && table_[k] < v) ++k;
    return k;
  }
  std::size_t lowerBoundSearch(double v) const;

  // Non-decreasing in v, so entries of a lower bucket lie below every value of a higher one.
  std::size_t bucket(double v) const {
    const auto b = static_cast<std::size_t>((v - table_.front()) * scale_);
    return b < buckets_ ? b : buckets_ - 1;
  }

  LUT table_;
  // Per bucket b: the first entry whose bucket is b or higher; one more at the end.
  std::vector<std::uint32_t> bucketStart_;
  std::size_t buckets_ = 0;
  double scale_ = 0.0;
};

}  // namespace Photometric
}  // namespace ZerivBase
