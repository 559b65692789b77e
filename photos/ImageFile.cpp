#include "photos/ImageFile.h"

#include "vigra_ext/tiff/TiffErrorScope.h"
#include "vigra_ext/tiff/UnmappedTiff.h"

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/file.h>
#include <wx/log.h>

#include <cstdint>
#include <vector>

bool readImageFileBytes(const wxString& path, std::vector<unsigned char>& bytes) {
  wxLogNull quiet;
  wxFFile file(path, "rb");
  if (!file.IsOpened()) return false;
  wxFileOffset length = file.Length();
  if (length < 0) return false;
  bytes.resize(static_cast<size_t>(length));
  return bytes.empty() || file.Read(bytes.data(), bytes.size()) == bytes.size();
}

namespace {

// Walks the marker segments and entropy-coded scans; true once EOI is reached.
bool reachesEndOfImage(const std::vector<unsigned char>& b) {
  size_t i = 2;  // after SOI
  const size_t n = b.size();
  while (i + 1 < n) {
    if (b[i] != 0xFF) return false;  // lost the marker structure: treat as damaged
    unsigned char marker = b[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xD9) return true;                                  // EOI
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {       // no length
      i += 2;
      continue;
    }
    if (i + 3 >= n) return false;
    size_t length = (static_cast<size_t>(b[i + 2]) << 8) | b[i + 3];
    if (length < 2) return false;
    i += 2 + length;
    if (i > n) return false;
    if (marker == 0xDA) {  // SOS: skip the entropy-coded data up to the next real marker
      while (i + 1 < n) {
        if (b[i] == 0xFF && b[i + 1] != 0x00 && !(b[i + 1] >= 0xD0 && b[i + 1] <= 0xD7) &&
            b[i + 1] != 0xFF)
          break;
        ++i;
      }
    }
  }
  return false;
}

// The toolkit's TIFF handler reads through libtiff's RGBA interface, which applies the file's
// Orientation tag as flips only: the codes that turn (5 to 8) lose their transposition. Flipped
// back, the picture is as the file stores it, as a JPEG's is whatever its EXIF says.
void undoTiffHandlerFlips(wxImage& image, int code) {
  static constexpr struct {
    bool horizontal, vertical;
  } kFlips[9] = {{false, false}, {false, false}, {true, false}, {true, true}, {false, true},
                 {false, false}, {true, false},  {true, true},  {false, true}};
  const auto flips = kFlips[code >= 1 && code <= 8 ? code : 1];
  const wxBitmapType type = image.GetType();
  if (flips.horizontal && flips.vertical)
    image = image.Rotate180();
  else if (flips.horizontal || flips.vertical)
    image = image.Mirror(flips.horizontal);
  image.SetType(type);  // the decoder's format, which tells whose orientation applies
}

}  // namespace

bool isTruncatedJpeg(const wxString& path) {
  std::vector<unsigned char> bytes;
  if (!readImageFileBytes(path, bytes)) return false;
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) return false;
  return !reachesEndOfImage(bytes);
}

bool imageFileLooksReadable(const wxString& path) {
  if (!wxFileExists(path) || !wxFile::Access(path, wxFile::read)) return false;
  wxLogNull quiet;
  return wxImage::CanRead(path);
}

bool loadImageFile(const wxString& path, wxImage& image) {
  image.Destroy();
  if (!wxFileExists(path)) return false;
  {
    wxLogNull quiet;  // the caller reports the failure in its own words
    vigra_ext::TiffErrorScope tiffErrors(path.utf8_string());
    if (!image.LoadFile(path, wxBITMAP_TYPE_ANY) || !image.IsOk() || tiffErrors.failed()) {
      image.Destroy();
      return false;
    }
  }
  if (image.GetType() == wxBITMAP_TYPE_JPEG && isTruncatedJpeg(path)) {
    image.Destroy();
    return false;
  }
  if (image.GetType() == wxBITMAP_TYPE_TIFF)
    undoTiffHandlerFlips(image, vigra_ext::tiffOrientation(path.utf8_string()));
  return true;
}
