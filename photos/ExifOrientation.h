// The orientation code a camera wrote into a photo's EXIF data.
#pragma once

#include <exiv2/exif.hpp>

// The value of Exif.Image.Orientation when it is a code from 1 to 8; 1 (upright) when the
// tag is missing or holds anything else.
int exifOrientation(const Exiv2::ExifData& exif);
