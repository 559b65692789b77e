// A small copy of a large picture for an on-screen preview, made without decoding the whole
// picture where the format allows: a JPEG is decoded at 1/8 to 8/8 of its size (DCT scaling).
// What a decode will take is checked against the memory there is before it starts.
#pragma once

#include <wx/image.h>
#include <wx/string.h>

#include <string>

// The picture of the file at least minWidth wide where it is that wide, otherwise whole; a
// sphere or cube strip stays one (its sides keep their exact ratio). Invalid when the file
// cannot be read; why, when given, then says so in words for the user, naming the file: missing,
// no picture, cut short, or too large for the memory there is.
wxImage ReadReducedPicture(const wxString& path, int minWidth, std::string* why = nullptr);
