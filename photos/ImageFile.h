// Decoding a picture file for the image objects and the cache: any format the toolkit's
// handlers know, with its own error output silenced so that callers report failures their
// own way, and JPEG files cut short refused (the toolkit would fill the missing rows grey).
// The pixels come as the file stores them, whatever orientation it gives them (see
// photoOrientation): the image objects turn them.
#pragma once

#include <wx/image.h>
#include <wx/string.h>

#include <string>
#include <vector>

// True with a valid image; false, leaving `image` invalid, when the file is missing, not a
// picture, or damaged. Refused before any decoder runs, with why (when given) naming the file:
// a picture whose header claims more pixels than its bytes, the toolkit or the memory there is
// can hold, and a TIFF whose Orientation is none of the codes 1 to 8. A JPEG whose data end
// before its picture does is refused with why, never filled in.
bool loadImageFile(const wxString& path, wxImage& image, std::string* why = nullptr);

// Empty when nothing in the file's header keeps it from being decoded whole by the toolkit;
// else why, for the user, naming the subject ("the picture") and the file (see loadImageFile).
std::string pictureClaimProblem(const std::string& subject, const wxString& path);

// A quick look without decoding: true when the file can be opened and one of the toolkit's
// handlers knows its signature.
bool imageFileLooksReadable(const wxString& path);

// A TGA as the toolkit's handler decoded it, turned as its header's origin says: the handler
// honours a bottom origin but not a right one. Nothing for other images.
void uprightToolkitTga(const wxString& path, wxImage& image);

// True when the file starts as a JPEG but ends before its end-of-image marker.
bool isTruncatedJpeg(const wxString& path);

// The whole file, read (never mapped: a file cut meanwhile is a short read, not a fault);
// false when it cannot be read.
bool readImageFileBytes(const wxString& path, std::vector<unsigned char>& bytes);
