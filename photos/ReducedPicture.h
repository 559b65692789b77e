// A smaller copy of a large picture, for an on-screen preview or the faces of a tour, made
// without holding the whole picture where the format allows: a JPEG is decoded at 1/8 to 8/8 of
// its size (DCT scaling), a TIFF or PNG is shrunk as its rows stream in. What a read will take
// is checked against the memory there is before it starts.
#pragma once

#include "photos/PictureRows.h"

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

#include <functional>
#include <string>

// How wide a picture of this full size is needed.
using WidthNeed = std::function<int(int fullWidth, int fullHeight)>;

// The picture of the file at least as wide as needed where it is that wide, otherwise whole,
// its pixels averaged over what each stands for; a sphere or cube strip stays one (its sides
// keep their exact ratio). Invalid when the file cannot be read; why, when given, then says so
// in words for the user, naming the file: missing, no picture, cut short, or too large for the
// memory there is. fullSize, when given, receives the picture's size in the file.
wxImage ReadReducedPicture(const wxString& path, const WidthNeed& need, std::string* why = nullptr,
                           wxSize* fullSize = nullptr);
wxImage ReadReducedPicture(const wxString& path, int minWidth, std::string* why = nullptr);

// Rounding in a reduced decode may cost a sphere or a strip of that full size its exact ratio:
// the picture is scaled back to it.
void KeepPanoShape(wxImage& picture, int fullWidth, int fullHeight);

// Told each time more rows of the picture have landed, counted from its top; the picture keeps
// its size and buffer meanwhile, so another thread may read the rows that landed. False stops
// the read.
using RowsLanded = std::function<bool(const wxImage& picture, int rows)>;

// Told how far, 0 to 1, the read has come before its first rows can land, where the format
// must take in the whole file first (a progressive JPEG); false stops the read.
using ScansRead = PictureRows::ScanProgress;

// As ReadReducedPicture, the picture handed over row by row as it is read (fullSize set before
// the first rows land), and as decoded: a sphere or strip a pixel off its ratio stays so. A read
// that landed or scans stopped gives an invalid picture with why empty.
wxImage ReadReducedRows(const wxString& path, const WidthNeed& need, const RowsLanded& landed,
                        std::string* why = nullptr, wxSize* fullSize = nullptr, const ScansRead& scans = nullptr);
