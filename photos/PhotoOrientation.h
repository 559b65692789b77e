// The one reading of a photo's orientation, whatever its format: the code that says how its
// stored pixels lie.
#pragma once

#include <exiv2/exif.hpp>
#include <wx/image.h>
#include <wx/string.h>

// For a picture the toolkit's TIFF handler decoded, the file's TIFF Orientation tag; for any
// other, its EXIF orientation (exifOrientation). 1 to 8; 1 when the file says nothing.
int photoOrientation(const wxImage& decoded, const wxString& path, const Exiv2::ExifData& exif);
