#include "algorithms/photometric/InverseLookup.h"

#include <algorithm>

namespace ZerivBase {
namespace Photometric {

InverseLookup::InverseLookup(LUT table) : table_(std::move(table)) {
  const std::size_t n = table_.size();
  if (n < 2 || !(table_.back() > table_.front()) || !std::is_sorted(table_.begin(), table_.end()))
    return;
  for (double v : table_)
    if (!std::isfinite(v)) return;
  // Four buckets per entry keep the scan inside a bucket to an entry or two on real curves.
  buckets_ = 4 * n;
  scale_ = static_cast<double>(buckets_) / (table_.back() - table_.front());
  bucketStart_.assign(buckets_ + 1, static_cast<std::uint32_t>(n));
  std::size_t next = 0;  // the first bucket whose start is not yet known
  for (std::size_t k = 0; k < n && next < buckets_; ++k) {
    const std::size_t b = bucket(table_[k]);
    for (; next <= b; ++next) bucketStart_[next] = static_cast<std::uint32_t>(k);
  }
}

std::size_t InverseLookup::lowerBoundSearch(double v) const {
  return static_cast<std::size_t>(std::lower_bound(table_.begin(), table_.end(), v) - table_.begin());
}

}  // namespace Photometric
}  // namespace ZerivBase
