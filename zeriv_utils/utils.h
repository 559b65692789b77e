// Small helpers shared by the document model, the transforms and the stitch pipeline.
#pragma once

#include <cctype>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <set>
#include <string>
#include <type_traits>

#include "zeriv_utils/diagnostics.h"

namespace zeriv_utils {

// Reads a number from script text in the C locale. A ',' counts as decimal point, leading
// white space and one sign are accepted, and the text after the number is ignored.
// Returns false and leaves value untouched when the text does not start with a number.
bool stringToDouble(const std::string& text, double& value);

namespace detail {
// The number at the start of text (after white space and one sign); consumed is 0 and the
// result 0 when there is none. No minus sign for unsigned types: "-1" is not 4294967295.
template <class T>
T readNumberPrefix(const std::string& text, std::size_t& consumed) {
  consumed = 0;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  while (p != end && std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (p != end && *p == '+') {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) return T(0);
  } else if (p != end && *p == '-' && std::is_unsigned_v<T>) {
    return T(0);
  }
  T value{};
  const auto r = std::from_chars(p, end, value);
  if (r.ec != std::errc()) return T(0);
  consumed = static_cast<std::size_t>(r.ptr - begin);
  return value;
}
}  // namespace detail

// Text to number in the C locale. Succeeds only when the text holds one number with nothing
// but white space around it. Otherwise writes the "lexical cast error" line and returns the
// number that could be read before the trailing text, or 0 when there is none.
template <class Target>
Target lexical_cast(const std::string& text) {
  static_assert(std::is_arithmetic_v<Target> && !std::is_same_v<Target, bool>,
                "lexical_cast reads numbers");
  std::size_t consumed = 0;
  const Target result = detail::readNumberPrefix<Target>(text, consumed);
  bool ok = consumed > 0;
  for (std::size_t i = consumed; ok && i < text.size(); ++i)
    ok = std::isspace(static_cast<unsigned char>(text[i])) != 0;
  if (!ok) ZERIV_ERROR("lexical cast error");
  return result;
}

// Nearest integer, halves away from zero, clamped to the 32-bit range; NaN gives 0.
std::int32_t roundToNearestInt(double x);

// Maps a point of an image of width h and height w (before a quarter turn by angle degrees)
// into the turned image of width w and height h. Point is any type with members x and y that
// can be built from two doubles.
template <class Point>
Point rotatePointAboutCenter(int w, int h, float angleDegrees, const Point& p) {
  const float a = static_cast<float>(static_cast<double>(angleDegrees) * 3.141592653589793 / 180.0);
  const float c = std::cos(a);
  const float s = std::sin(a);
  const double dx = p.x - h / 2.0;
  const double dy = w / 2.0 - p.y;
  return Point{c * dx - s * dy + w / 2.0, h / 2.0 - (s * dx + c * dy)};
}

// Processors this process may use; at least 1.
int getProcessorCount();

// Inserts first, first + 1, ..., last; nothing when first > last.
void insertNumberRange(std::set<unsigned int>& numbers, unsigned int first, unsigned int last);

}  // namespace zeriv_utils
