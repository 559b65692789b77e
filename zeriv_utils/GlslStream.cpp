/*
 * Gives number text for shader source by putting its own num_put facet into a copy of the classic
 * locale. On a stream prepared here, doubles pass through that facet, which leaves them to the
 * standard writer unless the stream uses general notation with a precision above 17. In that case
 * the text is built from a scientific rendering: its digits are taken out, padded with zeros and
 * laid out again by the rules of %g. The locale is built once and shared by the streams.
 */
#include "zeriv_utils/GlslStream.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ios>
#include <locale>
#include <string>
#include <system_error>

namespace zeriv_utils {

namespace {

constexpr int valueDigits = 17;  // the digits a double carries; later ones are written as 0

// %g with the stream's precision and flags, but only valueDigits digits of the value.
std::string formatGeneral(double v, int precision, std::ios_base::fmtflags flags) {
  char buf[64];
  // Cannot run out of room: sign, 17 digits, point and an exponent such as e-308 take at most 24
  // characters.
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, valueDigits - 1);
  std::string sci(buf, res.ptr);
  std::string text;
  std::size_t pos = 0;
  if (sci[pos] == '-') {
    text += '-';
    ++pos;
  } else if (flags & std::ios_base::showpos) {
    text += '+';
  }
  std::string digits;
  for (; pos < sci.size() && sci[pos] != 'e'; ++pos)
    if (sci[pos] != '.') digits += sci[pos];
  // pos stands on the 'e' here. The exponent already includes any carry from rounding to 17
  // digits, so the choice of notation below fits the digits kept.
  const int exponent = std::atoi(sci.c_str() + pos + 1);
  // With precision 20, the 17 digits of pi get "000" appended.
  if (static_cast<int>(digits.size()) < precision) digits.append(precision - digits.size(), '0');
  digits.resize(precision);

  const bool showpoint = (flags & std::ios_base::showpoint) != 0;
  auto trimmed = [showpoint](std::string frac) {
    if (!showpoint) {
      while (!frac.empty() && frac.back() == '0') frac.pop_back();
    }
    return frac;
  };
  // The %g rule for fixed notation. 0.0625 has exponent -2, so one zero goes between the point and
  // its digits 625. At precision 20, 1e19 uses all 20 digits for the whole part, and showpoint
  // still ends it with a point.
  if (exponent < precision && exponent >= -4) {
    std::string whole;
    std::string frac;
    if (exponent >= 0) {
      whole = digits.substr(0, exponent + 1);
      frac = digits.substr(exponent + 1);
    } else {
      whole = "0";
      frac = std::string(-exponent - 1, '0') + digits;
    }
    frac = trimmed(frac);
    text += whole;
    if (!frac.empty() || showpoint) text += '.';
    text += frac;
  } else {
    const std::string frac = trimmed(digits.substr(1));
    text += digits[0];
    if (!frac.empty() || showpoint) text += '.';
    text += frac;
    text += (flags & std::ios_base::uppercase) ? 'E' : 'e';
    text += exponent < 0 ? '-' : '+';
    const int e = std::abs(exponent);
    // The exponent has at least two digits, as printf writes it: e+05, but e+100.
    if (e < 10) text += '0';
    text += std::to_string(e);
  }
  return text;
}

class GlslNumPut : public std::num_put<char> {
 protected:
  iter_type do_put(iter_type out, std::ios_base& str, char_type fill, double v) const override {
    const std::ios_base::fmtflags field = str.flags() & std::ios_base::floatfield;
    const int precision = static_cast<int>(str.precision());
    // NaN and infinity must not reach formatGeneral, which expects digits and an exponent.
    if (field != std::ios_base::fmtflags() || !std::isfinite(v) || precision <= valueDigits)
      return std::num_put<char>::do_put(out, str, fill, v);
    const std::string text = formatGeneral(v, precision, str.flags());
    // Reads the field width and resets it to 0, as a standard insertion does; otherwise the next
    // item would be padded too.
    const std::streamsize width = str.width(0);
    const std::size_t pad = width > static_cast<std::streamsize>(text.size()) ? width - text.size() : 0;
    const bool left = (str.flags() & std::ios_base::adjustfield) == std::ios_base::left;
    if (!left)
      for (std::size_t i = 0; i < pad; ++i) *out++ = fill;
    for (char c : text) *out++ = c;
    if (left)
      for (std::size_t i = 0; i < pad; ++i) *out++ = fill;
    return out;
  }
  iter_type do_put(iter_type out, std::ios_base& str, char_type fill, long double v) const override {
    return do_put(out, str, fill, static_cast<double>(v));
  }
};

}  // namespace

std::locale glslNumberLocale() {
  // The facet inherits the id of std::num_put<char>, so it replaces the standard one. The locale
  // owns it and deletes it with the last reference.
  static const std::locale locale(std::locale::classic(), new GlslNumPut);
  return locale;
}

void prepareGlslStream(std::ostream& os) {
  os.imbue(glslNumberLocale());
  os.precision(20);
  os.setf(std::ios_base::showpoint);
}

std::ostringstream makeGlslStream() {
  std::ostringstream os;
  prepareGlslStream(os);
  return os;
}

}  // namespace zeriv_utils
