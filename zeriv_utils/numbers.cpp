/*
 * Converts doubles to text and back with to_chars and from_chars, which ignore the locale. The
 * formatters differ in the to_chars overload they pass to a shared loop, which enlarges the buffer
 * until the result fits. Reading rests on the prefix parser; the whole-text parser calls it and
 * then accepts only white space after the number.
 */
#include "zeriv_utils/numbers.h"

#include <cctype>
#include <charconv>
#include <system_error>

namespace zeriv_utils {
namespace {

// to_chars into a growing buffer: fixed notation of large values can be long.
template <class Convert>
std::string convertToString(Convert convert) {
  std::string out(64, '\0');
  for (;;) {
    const std::to_chars_result r = convert(out.data(), out.data() + out.size());
    if (r.ec == std::errc()) {
      out.resize(static_cast<std::size_t>(r.ptr - out.data()));
      return out;
    }
    // 1e300 with 6 decimals needs 308 characters, so 64 and 256 fail and 1024 fits.
    out.resize(out.size() * 4);
  }
}

// The cast is needed because isspace is undefined for negative char values other than EOF.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string formatDouble(double value, int significantDigits) {
  return convertToString([&](char* first, char* last) {
    return std::to_chars(first, last, value, std::chars_format::general, significantDigits);
  });
}

std::string formatDoubleFixed(double value, int decimals) {
  return convertToString([&](char* first, char* last) {
    return std::to_chars(first, last, value, std::chars_format::fixed, decimals);
  });
}

std::string formatDoubleShortest(double value) {
  return convertToString([&](char* first, char* last) { return std::to_chars(first, last, value); });
}

bool parseDoublePrefix(std::string_view text, double& value, std::size_t& consumed) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  while (p != end && isBlank(*p)) ++p;
  bool negative = false;
  // from_chars does not accept a leading '+', so the sign is read here and applied after the
  // conversion.
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // from_chars takes a '-' of its own; a second sign is no number.
  if (p != end && (*p == '+' || *p == '-')) return false;
  double v = 0.0;
  const std::from_chars_result r = std::from_chars(p, end, v, std::chars_format::general);
  if (r.ec != std::errc()) return false;
  value = negative ? -v : v;
  // Counted from begin, not from the digits: "  -1.5x" gives 6.
  consumed = static_cast<std::size_t>(r.ptr - begin);
  return true;
}

bool parseDouble(std::string_view text, double& value) {
  // Parsing into a local leaves value untouched when trailing text, as in "1.5 m", makes the call
  // fail.
  double v = 0.0;
  std::size_t consumed = 0;
  if (!parseDoublePrefix(text, v, consumed)) return false;
  for (std::size_t i = consumed; i < text.size(); ++i)
    if (!isBlank(text[i])) return false;
  value = v;
  return true;
}

}  // namespace zeriv_utils
