// Number text in the C locale, whatever the process locale says: script files, settings and
// logs are exchanged between machines with different decimal separators.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zeriv_utils {

// General notation with the given significant digits, as a stream in its default state
// with that precision prints a double ("%.*g": 0.1, 1e+20, 51, nan, inf).
std::string formatDouble(double value, int significantDigits = 6);

// Fixed notation with the given digits after the point ("%.*f").
std::string formatDoubleFixed(double value, int decimals);

// The shortest text that reads back as exactly the same double.
std::string formatDoubleShortest(double value);

// Reads the number at the start of text: leading white space is skipped, one optional '+'
// or '-' is accepted, then the longest decimal number (exponent, "inf", "nan" included).
// On success stores it, sets consumed to the characters used (white space and sign included)
// and returns true; otherwise leaves value and consumed untouched and returns false.
// A value outside the range of double counts as no number.
bool parseDoublePrefix(std::string_view text, double& value, std::size_t& consumed);

// The whole text must be one number, white space around it allowed.
bool parseDouble(std::string_view text, double& value);

}  // namespace zeriv_utils
