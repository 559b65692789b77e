#include "photos/ImageFile.h"

#include "photos/ClaimedSize.h"
#include "photos/PictureDataBound.h"
#include "photos/PictureRows.h"
#include "photos/ToolkitDecoder.h"

#include "vigra_ext/impex/JpegScans.h"
#include "vigra_ext/tiff/TiffErrorScope.h"

#include <tiffio.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/file.h>
#include <wx/log.h>
#include <wx/wfstream.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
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

// Where a TIFF's first directory stores its Orientation value in place, and how wide it is;
// width 0 when it stores none that libtiff would read (no tag, or one of another form).
struct OrientationField {
  wxFileOffset at = 0;
  unsigned width = 0;
  bool bigEndian = false;
  bool possible = true;  // the value is one of the codes 1 to 8
  std::uint64_t value = 1;
};

// Reads n bytes at the offset as an unsigned number of the file's byte order.
bool readNumber(wxFile& file, wxFileOffset at, unsigned n, bool bigEndian, std::uint64_t& value) {
  unsigned char bytes[8];
  if (n > sizeof bytes || file.Seek(at) != at || file.Read(bytes, n) != static_cast<ssize_t>(n)) return false;
  value = 0;
  for (unsigned i = 0; i < n; ++i) value |= std::uint64_t(bytes[bigEndian ? i : n - 1 - i]) << (8 * (n - 1 - i));
  return true;
}

// Walks the first directory of a classic or big TIFF for tag 274.
OrientationField findOrientationField(const wxString& path) {
  OrientationField field;
  wxLogNull quiet;
  wxFile file;
  if (!file.Open(path)) return field;
  unsigned char head[4];
  if (file.Read(head, 4) != 4) return field;
  if (head[0] != head[1] || (head[0] != 'I' && head[0] != 'M')) return field;
  field.bigEndian = head[0] == 'M';
  std::uint64_t version = 0, directory = 0, entries = 0;
  if (!readNumber(file, 2, 2, field.bigEndian, version) || (version != 42 && version != 43)) return field;
  const bool big = version == 43;
  const unsigned countWidth = big ? 8 : 2, entryWidth = big ? 20 : 12, valueAt = big ? 12 : 8;
  if (!readNumber(file, big ? 8 : 4, big ? 8 : 4, field.bigEndian, directory)) return field;
  if (!readNumber(file, wxFileOffset(directory), countWidth, field.bigEndian, entries)) return field;
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(entries, 65535); ++i) {
    const wxFileOffset entry = wxFileOffset(directory + countWidth + i * entryWidth);
    std::uint64_t tag = 0, type = 0, count = 0;
    if (!readNumber(file, entry, 2, field.bigEndian, tag)) return field;
    if (tag != TIFFTAG_ORIENTATION) continue;
    if (!readNumber(file, entry + 2, 2, field.bigEndian, type) ||
        !readNumber(file, entry + 4, big ? 8 : 4, field.bigEndian, count) || count != 1)
      return field;
    // The integer types libtiff reads this tag from; any other it ignores.
    const unsigned width = type == TIFF_BYTE || type == TIFF_SBYTE     ? 1
                           : type == TIFF_SHORT || type == TIFF_SSHORT ? 2
                           : type == TIFF_LONG || type == TIFF_SLONG   ? 4
                           : type == TIFF_LONG8 || type == TIFF_SLONG8 ? 8
                                                                       : 0;
    if (width == 0) return field;
    const unsigned slot = big ? 8u : 4u;
    wxFileOffset at = entry + valueAt;
    std::uint64_t offset = 0;
    // A value wider than its slot (LONG8 in a classic TIFF) lies where the slot points.
    if (width > slot) {
      if (!readNumber(file, at, slot, field.bigEndian, offset)) return field;
      at = wxFileOffset(offset);
    }
    std::uint64_t value = 0;
    if (!readNumber(file, at, width, field.bigEndian, value)) return field;
    const bool negative =
        (type == TIFF_SBYTE || type == TIFF_SSHORT || type == TIFF_SLONG || type == TIFF_SLONG8) &&
        (value >> (8 * width - 1)) != 0;
    field.at = at;
    field.width = width;
    field.value = value;
    field.possible = !negative && value >= 1 && value <= 8;
    return field;
  }
  return field;
}

// The file as the toolkit's TIFF handler reads it, but with Orientation 1 in place of the
// file's value. The handler applies some codes to some layouts as flips and others not at all,
// so it is shown none: the pixels come as stored, and the image objects turn them by the code.
class StoredPixelsStream : public wxFileInputStream {
 public:
  StoredPixelsStream(const wxString& path, const OrientationField& field) : wxFileInputStream(path), field_(field) {
    if (field_.width > 0) upright_[field_.bigEndian ? field_.width - 1 : 0] = 1;
  }

 protected:
  size_t OnSysRead(void* buffer, size_t size) override {
    const wxFileOffset from = OnSysTell();
    const size_t n = wxFileInputStream::OnSysRead(buffer, size);
    if (from == wxInvalidOffset) return n;
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    for (unsigned i = 0; i < field_.width; ++i) {
      const wxFileOffset at = field_.at + wxFileOffset(i);
      if (at >= from && at < from + wxFileOffset(n)) bytes[at - from] = upright_[i];
    }
    return n;
  }

 private:
  OrientationField field_;
  unsigned char upright_[8] = {};
};

bool decodeWithToolkit(const wxString& path, const OrientationField& field, wxImage& image) {
  if (field.width == 0) return image.LoadFile(path, wxBITMAP_TYPE_ANY);
  StoredPixelsStream stream(path, field);
  return stream.IsOk() && image.LoadFile(stream, wxBITMAP_TYPE_TIFF);
}

}  // namespace

void uprightToolkitTga(const wxString& path, wxImage& image) {
  if (!image.IsOk() || image.GetType() != wxBITMAP_TYPE_TGA) return;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.fn_str(), "rb"), &std::fclose);
  unsigned char header[18] = {};
  if (!file || std::fread(header, 1, sizeof header, file.get()) != sizeof header) return;
  // The image descriptor's bit 4: pixels stored from the right. The handler turns the rows by
  // bit 5 (from the top or the bottom) but leaves each row in the file's order.
  if (header[17] & 0x10) image = image.Mirror(true);
}

bool isTruncatedJpeg(const wxString& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.fn_str(), "rb"), &std::fclose);
  unsigned char head[3] = {};
  if (!file || std::fread(head, 1, 3, file.get()) != 3 || head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF)
    return false;
  std::fseek(file.get(), 2, SEEK_SET);
  return !vigra_ext::walkJpeg(file.get()).whole;
}

bool imageFileLooksReadable(const wxString& path) {
  if (!wxFileExists(path) || !wxFile::Access(path, wxFile::read)) return false;
  wxLogNull quiet;
  return wxImage::CanRead(path);
}

std::string pictureClaimProblem(const std::string& subject, const wxString& path) {
  // Every scan of a progressive file is a pass over the whole picture.
  if (std::string scans = vigra_ext::jpegScanProblem(subject, std::string(path.fn_str()), path.utf8_string());
      !scans.empty())
    return scans;
  const std::optional<PictureDataClaim> claim = pictureDataClaim(path);
  if (claim) {
    const std::string unheld = unheldClaimText(subject, path, *claim);
    if (!unheld.empty()) return unheld;
  }
  // Icons and cursors are known only to the claim above.
  std::optional<PictureSize> size = claimedPictureSize(path);
  if (!size && claim) size = claim->size;
  if (!size) return {};
  const std::string limit = toolkitSizeLimitText(subject, path, *size);
  if (!limit.empty()) return limit;
  return claimedSizeShortfall(subject, path, *size, toolkitDecodeBytes(*size), "decoding it");
}

namespace {

// libjpeg through the row reader, which stops at a premature end of the data where the
// toolkit's handler fills the rest of the picture grey. False with why empty for a file it
// does not read (CMYK): the toolkit does.
bool decodeJpegRows(const wxString& path, wxImage& image, std::string& why, bool& read) {
  read = false;
  std::string failed;
  const std::unique_ptr<PictureRows> rows = OpenPictureRows(path, failed);
  if (rows) {
    read = true;
    if (image.Create(rows->width(), rows->height(), false) && rows->Read(image.GetData(), rows->height(), failed))
      return true;
  } else if (failed.empty()) {
    return false;
  }
  read = true;
  image.Destroy();
  why = failed == picture_rows::CutText(path)
            ? "the picture " + path.utf8_string() + " is cut short: its data ends before its picture does"
            : "the picture " + path.utf8_string() + " cannot be read as a picture";
  return false;
}

bool startsAsJpeg(const wxString& path) {
  std::vector<unsigned char> bytes(3);
  wxLogNull quiet;
  wxFile file;
  return file.Open(path) && file.Read(bytes.data(), 3) == 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

}  // namespace

bool loadImageFile(const wxString& path, wxImage& image, std::string* why) {
  // Whatever is loaded here the remap reads later, also in formats only the toolkit knows.
  UseToolkitDecoderForOtherFormats();
  image.Destroy();
  if (!wxFileExists(path)) return false;
  // A decoder allocates what the header claims before it finds the data missing.
  if (const std::string problem = pictureClaimProblem("the picture", path); !problem.empty()) {
    if (why) *why = problem;
    return false;
  }
  const OrientationField orientation = findOrientationField(path);
  if (!orientation.possible) {
    if (why)
      *why = "the picture " + path.utf8_string() + " gives its TIFF Orientation as " +
             std::to_string(orientation.value) + ", which names no orientation (1 to 8 do)";
    return false;
  }
  if (startsAsJpeg(path)) {
    std::string failed;
    bool read = false;
    const bool decoded = decodeJpegRows(path, image, failed, read);
    if (read) {
      if (decoded && !isTruncatedJpeg(path)) return true;
      image.Destroy();
      if (why) *why = failed;
      return false;
    }
  }
  {
    wxLogNull quiet;  // the caller reports the failure in its own words
    vigra_ext::TiffErrorScope tiffErrors(path.utf8_string());
    if (!decodeWithToolkit(path, orientation, image) || !image.IsOk() || tiffErrors.failed()) {
      image.Destroy();
      return false;
    }
  }
  if (image.GetType() == wxBITMAP_TYPE_JPEG && isTruncatedJpeg(path)) {
    image.Destroy();
    return false;
  }
  uprightToolkitTga(path, image);
  return true;
}
