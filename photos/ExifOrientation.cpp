/*
 * Reads the orientation code so that missing, empty, out-of-range or throwing data gives 1, and
 * maps codes to clockwise turns.
 */
#include "photos/ExifOrientation.h"

#include <exiv2/error.hpp>

#include <exception>

int exifOrientation(const Exiv2::ExifData& exif) {
  try {
    auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    // A tag without values has no element 0 to convert.
    if (it == exif.end() || it->count() < 1) return 1;
    const long code = it->toLong(0);
    return code >= 1 && code <= 8 ? static_cast<int>(code) : 1;
  } catch (const Exiv2::AnyError&) {
  } catch (const std::exception&) {
  }
  return 1;
}

int quarterTurnsToUpright(int code) {
  switch (code) {
    case 6: return 1;
    case 3: return 2;
    case 8: return 3;
    default: return 0;
  }
}
