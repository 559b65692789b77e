// The orientation code a camera wrote into a photo's EXIF data.
#pragma once

#include <exiv2/exif.hpp>

// The value of Exif.Image.Orientation when it is a code from 1 to 8; 1 (upright) when the
// tag is missing or holds anything else.
int exifOrientation(const Exiv2::ExifData& exif);

// Clockwise quarter turns that make a photo stored with the code upright: 1 for 6, 2 for 3,
// 3 for 8. The mirrored codes (2, 4, 5, 7), 1 and anything else need none.
int quarterTurnsToUpright(int code);
