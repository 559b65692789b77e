// File names are bytes; the toolkit holds text. Names are read as UTF-8, and a byte that is
// not UTF-8 is kept as the private-use character U+100000 + byte, so that every name converts
// back to the bytes it came from.
#pragma once

#include <wx/string.h>

#include <string>

// Makes the toolkit's file-name conversion the byte-exact one, for every file name it
// converts from then on (dialogs, dropped files, fn_str()). Once, at the program's start.
void UseByteExactFileNames();

wxString FileNameToText(const std::string& bytes);
std::string FileNameBytes(const wxString& name);

// The name as UTF-8 text (what a report or a log shows), each byte that is not UTF-8 as its
// private-use character: valid UTF-8 that goes back to the bytes.
std::string FileNameUtf8(const std::string& bytes);

// A text in UTF-8 that may hold names (a message naming a photo) with each private-use
// character of a name byte as that byte again.
std::string TextWithNameBytes(const std::string& utf8);

// True when the bytes are UTF-8 throughout.
bool IsUtf8(const std::string& bytes);
