#include "photos/PhotoOrientation.h"

#include "photos/ExifOrientation.h"
#include "vigra_ext/tiff/UnmappedTiff.h"

int photoOrientation(const wxImage& decoded, const wxString& path, const Exiv2::ExifData& exif) {
  if (decoded.GetType() == wxBITMAP_TYPE_TIFF) return vigra_ext::tiffOrientation(path.utf8_string());
  return exifOrientation(exif);
}
