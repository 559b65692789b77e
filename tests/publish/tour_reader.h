// Reads back what a published tour holds: the tour XML unscrambled, string literals of a page
// script decoded as a browser would.
#pragma once

#include <cstdint>
#include <string>

#include "publish/MyCryptoop.h"

namespace tour_test {

// Undoes the key, then moves byte permutation[k] of each permuted block back to k.
inline std::string Unscramble(const std::string& scrambled) {
  const std::int64_t n = static_cast<std::int64_t>(scrambled.size());
  std::string x = scrambled;
  for (std::int64_t j = 0; j < n; ++j) x[j] = char(x[j] ^ MyCryptoop::kKey[j % 20]);
  std::string out = x;
  for (std::int64_t i = 0; i < n - 20; i += 20)
    for (int k = 0; k < 20; ++k) out[i + k] = x[i + MyCryptoop::kPermutation[k]];
  return out;
}

// The value of the double-quoted JavaScript literal that starts at text[at] (the quote).
inline std::string DecodeJsString(const std::string& text, std::size_t at) {
  std::string out;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    char e = text[++i];
    if (e == 'u') {
      unsigned code = std::stoul(text.substr(i + 1, 4), nullptr, 16);
      i += 4;
      if (code < 0x80) out += char(code);
      else out += "?";  // not needed by the tests
    } else {
      out += e;
    }
  }
  return "<unterminated>";
}

}  // namespace tour_test
