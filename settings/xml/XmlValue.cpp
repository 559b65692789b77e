/*
 * Converts numbers to and from the text of XML files with from_chars and to_chars, which ignore
 * the locale, so a system that uses decimal commas reads and writes the same files. ParseInt and
 * ParseDouble want the whole text to be one number and throw an XmlError that begins with the
 * caller's label; ParseDoublePrefix takes what number it finds at the start and does not throw for
 * a bad one.
 */
#include "settings/xml/XmlValue.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "settings/xml/XmlError.h"

namespace xml {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text without surrounding white space and without one leading '+', which from_chars refuses.
std::string_view numberPart(const std::string& text) {
  std::string_view s(text);
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  // "+5" becomes "5", but "+-5" keeps its plus and is refused later, as is a lone "+".
  if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
  return s;
}

std::string notANumber(const std::string& text, const std::string& what, const char* kind) {
  return what + ": \"" + text + "\" is not " + kind;
}

}  // namespace

int ParseInt(const std::string& text, const std::string& what) {
  std::string_view s = numberPart(text);
  int value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Comparing end with the end of the text refuses leftovers: "12.5" stops at the point and "12px"
  // at the p.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size())
    throw XmlError(notANumber(text, what, "an integer"));
  return value;
}

double ParseDouble(const std::string& text, const std::string& what) {
  std::string_view s = numberPart(text);
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars also accepts "inf" and "nan", so finiteness is tested separately.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
    throw XmlError(notANumber(text, what, "a number"));
  return value;
}

double ParseDoublePrefix(const std::string& text) {
  std::string_view s(text);
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  (void)end;
  // "12.5mm" gives 12.5; a text without a number at its start, or one too large for a double,
  // gives 0.
  if (ec != std::errc() || !std::isfinite(value)) return 0;
  return value;
}

std::string FormatG(double value) {
  char buf[64];
  // Six significant digits, with an exponent for very large or small values: 1234567 gives
  // "1.23457e+06", which the step below turns into "1.23457e+006".
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  std::string out(buf, res.ptr);
  // Stored files carry three-digit exponents ("1e-006"); keep writing them that way.
  std::string::size_type e = out.find('e');
  if (e != std::string::npos) {
    // to_chars writes a sign after the 'e' in every case, so the digits begin two places on; zeros
    // are put in front of them until there are three.
    std::string::size_type digits = e + 2;  // after the sign
    while (out.size() - digits < 3) out.insert(digits, 1, '0');
  }
  return out;
}

std::string FormatF(double value) {
  // The largest double has 309 digits before the point; with sign, point and six decimals that
  // makes 317 characters, which fit.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  if (res.ec != std::errc()) return "0.000000";
  return std::string(buf, res.ptr);
}

}  // namespace xml
