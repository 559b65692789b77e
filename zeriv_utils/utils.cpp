#include "zeriv_utils/utils.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/processors.h"
#include "zeriv_utils/numbers.h"

namespace zeriv_utils {

bool stringToDouble(const std::string& text, double& value) {
  std::string copy(text);
  for (char& c : copy)
    if (c == ',') c = '.';
  std::size_t consumed = 0;
  return parseDoublePrefix(copy, value, consumed);
}

std::int32_t roundToNearestInt(double x) {
  // Compare in double before converting: a float-to-int conversion out of range is undefined.
  if (std::isnan(x)) return 0;
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  const double r = std::round(x);  // halves away from zero, without the error of x + 0.5
  if (r < lowest) return std::numeric_limits<std::int32_t>::min();
  if (r > highest) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

int getProcessorCount() {
  const int n = platform::processorCount();
  return n > 0 ? n : 1;
}

void insertNumberRange(std::set<unsigned int>& numbers, unsigned int first, unsigned int last) {
  // A wider counter: "i <= last" never ends for last = UINT_MAX with an unsigned counter.
  for (std::uint64_t i = first; i <= last; ++i) numbers.insert(static_cast<unsigned int>(i));
}

}  // namespace zeriv_utils
