/*
 * Chooses the source of a photo's orientation by the type it was decoded as, not by its extension.
 */
#include "photos/PhotoOrientation.h"

#include "photos/ExifOrientation.h"
#include "vigra_ext/tiff/UnmappedTiff.h"

int photoOrientation(const wxImage& decoded, const wxString& path, const Exiv2::ExifData& exif) {
  if (decoded.GetType() == wxBITMAP_TYPE_TIFF) return vigra_ext::tiffOrientation(std::string(path.fn_str()));
  return exifOrientation(exif);
}
