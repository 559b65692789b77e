// Token look-up in panorama script lines: a line is asked for one key at a time and answers
// with the value of the first token that begins with that key.
#pragma once

#include <string>

#include "panodata/PanoramaVariable.h"

namespace ZerivBase {
namespace PTScriptParsing {

// The value of the first token (after a single blank) that begins with key; a quoted value
// without its quotes. False, dest untouched, when there is none.
bool readScriptParam(std::string& dest, const std::string& line, const std::string& key);

// Typed look-ups. readScriptDouble accepts a decimal comma and is false when the value is no
// number; readScriptInt and readScriptUnsigned are true whenever the key is found and leave
// dest untouched when its value does not start with a number in range (for the unsigned form
// a minus sign is no number).
bool readScriptDouble(double& dest, const std::string& line, const std::string& key);
bool readScriptInt(int& dest, const std::string& line, const std::string& key);
bool readScriptUnsigned(unsigned int& dest, const std::string& line, const std::string& key);

// One variable token, "key<number>" or the link form "key=<image>". A link leaves value as it
// was; a value sets link to -1. A link whose number cannot be read at all becomes -1 (no link).
bool readScriptVarOrLink(double& value, int& link, const std::string& line, const std::string& key);
// As readScriptVarOrLink with the variable's name as key.
bool readScriptVariable(Variable& var, int& link, const std::string& line);

// The number at the start of text (leading white space, an optional sign): false when there is
// none or it does not fit the type.
bool readIntPrefix(const std::string& text, long long& value);

// "left,right,top,bottom": four ints separated by commas (white space allowed before each
// number, text after the fourth ignored). False, out untouched, unless all four read and fit.
bool readFourInts(const std::string& text, int (&out)[4]);

}  // namespace PTScriptParsing
}  // namespace ZerivBase
