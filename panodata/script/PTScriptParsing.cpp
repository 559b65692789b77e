/*
 * Finds single tokens in a script line and converts their values. Every typed look-up goes through
 * readScriptParam, which scans the line afresh for each key, so the order in which keys are asked
 * for does not matter. The integer forms then share readIntPrefix, and the variable forms first
 * test for a leading '=' to tell a link from a value.
 */
#include "panodata/script/PTScriptParsing.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "zeriv_utils/utils.h"

namespace ZerivBase {
namespace PTScriptParsing {
namespace {

// A tab or line feed ends a token, but only a blank can come before a new one.
bool endsToken(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A link number: -1 when no number can be read at all, so that a broken link token never
// points at image 0 by accident.
int castLink(const std::string& text) {
  long long v = 0;
  // The range test stands before the cast below is used, so a number too large for int becomes "no
  // link" and not some other image.
  const bool any = readIntPrefix(text, v) && v >= std::numeric_limits<int>::min() &&
                   v <= std::numeric_limits<int>::max();
  const int cast = zeriv_utils::lexical_cast<int>(text);  // reports text after the number
  return any ? cast : -1;
}

}  // namespace

bool readIntPrefix(const std::string& text, long long& value) {
  std::size_t p = 0;
  while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
  bool negative = false;
  // The sign is taken by hand because from_chars accepts no plus at all and no minus for an
  // unsigned type. "-12abc" gives -12, while "--12" fails.
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  unsigned long long magnitude = 0;
  const auto r = std::from_chars(text.data() + p, text.data() + text.size(), magnitude);
  // The lowest long long is refused as well: its magnitude is one above the maximum, and keeping
  // it out means the negation below cannot overflow.
  if (r.ec != std::errc() || magnitude > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
    return false;
  value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return true;
}

bool readFourInts(const std::string& text, int (&out)[4]) {
  // Collected here first so that a failure at the third or fourth number leaves the caller's array
  // as it was.
  int read[4];
  std::size_t p = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (p >= text.size() || text[p] != ',') return false;
      ++p;
    }
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    // Cuts out just the sign and digits, so that p then stands on the next comma. "10, 20,5,7"
    // reads, but "10 ,20,5,7" fails because a blank stands where the comma must be.
    std::size_t q = p;
    if (q < text.size() && (text[q] == '+' || text[q] == '-')) ++q;
    while (q < text.size() && std::isdigit(static_cast<unsigned char>(text[q]))) ++q;
    long long v = 0;
    if (!readIntPrefix(text.substr(p, q - p), v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
      return false;
    read[i] = static_cast<int>(v);
    p = q;
  }
  for (int i = 0; i < 4; ++i) out[i] = read[i];
  return true;
}

// Steps from token to token and compares the key with the start of each. In "i w100 f0" the key f
// is compared at w100, that token is skipped, and f0 then yields "0".
bool readScriptParam(std::string& dest, const std::string& line, const std::string& key) {
  const std::size_t n = line.size();
  if (n < 2 || key.empty()) return false;
  // Starts at 1 because a token needs a blank before it; the line's type letter at 0 is therefore
  // not taken for a key.
  std::size_t p = 1;
  while (p < n) {
    if (line[p - 1] != ' ' || line[p] == ' ') {
      ++p;
      continue;
    }
    // A prefix match: the key V would also be satisfied by a Va token, so keys have to be given in
    // full.
    if (line.compare(p, key.size(), key) == 0) {
      const std::size_t v = p + key.size();
      // A key that ends the line counts as found, with an empty value.
      if (v >= n) {
        dest.clear();
        return true;
      }
      if (line[v] != '"') {
        std::size_t e = v;
        while (e < n && !endsToken(line[e])) ++e;
        dest = line.substr(v, e - v);
        return true;
      }
      const std::size_t close = line.find('"', v + 1);
      // An unclosed quote ends the search as not found, with dest untouched.
      if (close == std::string::npos) return false;
      dest = line.substr(v + 1, close - v - 1);
      return true;
    }
    // Skip the token; a quoted part is skipped whole whatever the length of its key, so that
    // blanks inside a file name never start a token.
    std::size_t q = p;
    while (q < n && !endsToken(line[q])) {
      if (line[q] == '"') {
        const std::size_t close = line.find('"', q + 1);
        if (close == std::string::npos) return false;
        q = close + 1;
      } else {
        ++q;
      }
    }
    if (q >= n) return false;
    p = q + 1;
  }
  return false;
}

bool readScriptDouble(double& dest, const std::string& line, const std::string& key) {
  std::string value;
  if (!readScriptParam(value, line, key)) return false;
  return zeriv_utils::stringToDouble(value, dest);
}

bool readScriptInt(int& dest, const std::string& line, const std::string& key) {
  std::string value;
  if (!readScriptParam(value, line, key)) return false;
  long long v = 0;
  // A found key with an unusable value still returns true and leaves dest alone, so callers cannot
  // take true as proof that dest was set.
  if (readIntPrefix(value, v) && v >= std::numeric_limits<int>::min() &&
      v <= std::numeric_limits<int>::max())
    dest = static_cast<int>(v);
  return true;
}

bool readScriptUnsigned(unsigned int& dest, const std::string& line, const std::string& key) {
  std::string value;
  if (!readScriptParam(value, line, key)) return false;
  long long v = 0;
  if (readIntPrefix(value, v) && v >= 0 && v <= std::numeric_limits<unsigned int>::max())
    dest = static_cast<unsigned int>(v);
  return true;
}

bool readScriptVarOrLink(double& value, int& link, const std::string& line, const std::string& key) {
  std::string text;
  if (!readScriptParam(text, line, key)) return false;
  if (!text.empty() && text[0] == '=') {
    link = castLink(text.substr(1));
    return true;
  }
  // The link is cleared before the number is read, so it is -1 even when the conversion fails and
  // the result is false.
  link = -1;
  return zeriv_utils::stringToDouble(text, value);
}

bool readScriptVariable(Variable& var, int& link, const std::string& line) {
  std::string text;
  if (!readScriptParam(text, line, var.getName())) return false;
  if (!text.empty() && text[0] == '=') {
    link = castLink(text.substr(1));
    return true;
  }
  link = -1;
  // Read into a local so that the variable changes only when the conversion succeeds.
  double read = 0.0;
  if (!zeriv_utils::stringToDouble(text, read)) return false;
  var.setValue(read);
  return true;
}

}  // namespace PTScriptParsing
}  // namespace ZerivBase
