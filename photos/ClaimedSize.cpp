/*
 * Finds the size a picture file declares by trying readers in turn: libtiff for files that start
 * as TIFF, then vigra's import info, then hand parsing of TGA, PCX and IFF headers. An exception
 * from either of the first two is caught and passes control to the next. The two text functions
 * take a size already found and return an empty string when the picture may be read, or else a
 * sentence for the user.
 */
#include "photos/ClaimedSize.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include <vigra/imageinfo.hxx>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/wfstream.h>

#include "platform/memory_shortfall.h"
#include "vigra_ext/tiff/TiffErrorScope.h"
#include "vigra_ext/tiff/UnmappedTiff.h"

namespace {

std::uint64_t littleEndian16(const unsigned char* p) { return std::uint64_t(p[0]) | std::uint64_t(p[1]) << 8; }
std::uint64_t bigEndian16(const unsigned char* p) { return std::uint64_t(p[0]) << 8 | std::uint64_t(p[1]); }
std::uint64_t bigEndian32(const unsigned char* p) { return bigEndian16(p) << 16 | bigEndian16(p + 2); }

// The first bytes of the file.
std::vector<unsigned char> head(const wxString& path, std::size_t n) {
  // A short file yields fewer than n bytes and one that cannot be opened yields none, so callers
  // test the length before indexing.
  std::vector<unsigned char> bytes(n);
  wxFileInputStream in(path);
  if (!in.IsOk()) return {};
  in.Read(bytes.data(), n);
  bytes.resize(in.LastRead());
  return bytes;
}

// The toolkit handler that would decode the file, as the toolkit picks it.
wxBitmapType toolkitType(const wxString& path) {
  wxFileInputStream in(path);
  if (!in.IsOk()) return wxBITMAP_TYPE_INVALID;
  // The first handler in the list that accepts the file wins, so the order of registration decides
  // between formats.
  for (wxList::compatibility_iterator node = wxImage::GetHandlers().GetFirst(); node; node = node->GetNext()) {
    auto* handler = static_cast<wxImageHandler*>(node->GetData());
    if (handler->CanRead(in)) return handler->GetType();
  }
  return wxBITMAP_TYPE_INVALID;
}

// The header sizes of the toolkit's formats that vigra has no codec for.
std::optional<PictureSize> toolkitHeaderSize(const wxString& path) {
  const wxBitmapType type = toolkitType(path);
  if (type == wxBITMAP_TYPE_TGA) {
    const std::vector<unsigned char> h = head(path, 18);
    if (h.size() < 18) return std::nullopt;
    // Width and height are two little-endian 16-bit values: bytes 80 02 (hex) give 640.
    return PictureSize{littleEndian16(&h[12]), littleEndian16(&h[14])};
  }
  if (type == wxBITMAP_TYPE_PCX) {
    const std::vector<unsigned char> h = head(path, 12);
    if (h.size() < 12) return std::nullopt;
    const std::uint64_t x0 = littleEndian16(&h[4]), y0 = littleEndian16(&h[6]), x1 = littleEndian16(&h[8]),
                        y1 = littleEndian16(&h[10]);
    // The header holds inclusive corners, hence the added 1: x from 0 to 639 is 640 wide. Reversed
    // corners give 0 instead of wrapping round to a huge unsigned number.
    return PictureSize{x1 >= x0 ? x1 - x0 + 1 : 0, y1 >= y0 ? y1 - y0 + 1 : 0};
  }
  if (type == wxBITMAP_TYPE_IFF) {
    // "FORM", its length, "ILBM", then chunks; the bitmap header gives the size.
    const std::vector<unsigned char> h = head(path, 64 * 1024);
    // Chunks start after the 12-byte form header. The bound of 12 covers the chunk's name, its
    // length and the four size bytes read from a BMHD chunk.
    for (std::size_t at = 12; at + 12 <= h.size();) {
      const std::uint64_t length = bigEndian32(&h[at + 4]);
      if (std::memcmp(&h[at], "BMHD", 4) == 0) return PictureSize{bigEndian16(&h[at + 8]), bigEndian16(&h[at + 10])};
      // Skips the 8-byte chunk header and the data, padded to an even length: a length of 5
      // advances by 14. Capping the step at the buffer size ends the loop on an oversized length
      // without overflowing the offset.
      at += 8 + std::size_t(std::min<std::uint64_t>(length + (length & 1), h.size()));
    }
  }
  return std::nullopt;
}

// Classic or big TIFF, either byte order. Other files never go to libtiff, whose errors the
// toolkit logs as the user's.
bool startsAsTiff(const wxString& path) {
  const std::vector<unsigned char> h = head(path, 4);
  if (h.size() < 4) return false;
  // The version number follows the byte order named by the first two letters, so 42 is stored as
  // 42, 0 after II and as 0, 42 after MM.
  if (h[0] == 'I' && h[1] == 'I') return (h[2] == 42 || h[2] == 43) && h[3] == 0;
  if (h[0] == 'M' && h[1] == 'M') return h[2] == 0 && (h[3] == 42 || h[3] == 43);
  return false;
}

}  // namespace

std::optional<PictureSize> claimedPictureSize(const wxString& path) {
  const std::string name(path.fn_str());  // the bytes on the disk
  if (startsAsTiff(path)) {
    try {
      vigra_ext::TiffErrorScope quiet(name);
      const vigra_ext::UnmappedTiff tiff(name);  // never mapped: a file cut meanwhile is no fault
      std::uint32_t width = 0, height = 0;
      // A TIFF that opens but lacks either tag ends the search with no size; only an exception
      // goes on to vigra.
      if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
        return PictureSize{width, height};
      return std::nullopt;
    } catch (const std::exception&) {
    }
  }
  try {
    const vigra::ImageImportInfo info(name.c_str());
    // Clamped before the cast, since a negative int would turn into an enormous unsigned size.
    return PictureSize{std::uint64_t(std::max(info.width(), 0)), std::uint64_t(std::max(info.height(), 0))};
  } catch (const std::exception&) {
  }
  // Silences the toolkit's log until the function returns, while its handlers probe the file.
  wxLogNull quiet;
  return toolkitHeaderSize(path);
}

std::string claimedSizeShortfall(const std::string& subject, const wxString& path, PictureSize size,
                                 std::uint64_t bytes, const std::string& reading) {
  const std::optional<platform::MemoryShortfall> worst =
      platform::memoryShortfall(bytes, bytes, platform::currentMemoryRoom());
  if (!worst) return {};
  return subject + " " + path.utf8_string() + " says it is " + std::to_string(size.width) + " x " +
         std::to_string(size.height) + " pixels; " + reading + " needs " + platform::memorySizeText(worst->needed) +
         ", and " + platform::memorySizeText(worst->there) + " is " + worst->what;
}

std::string toolkitSizeLimitText(const std::string& subject, const wxString& path, PictureSize size) {
  constexpr std::uint64_t kMostBytes = std::uint64_t(std::numeric_limits<int>::max());
  // The sides are tested first so that their product stays below 2^62 and cannot overflow. The
  // limit is 2147483647 / 3 = 715827882 pixels: 30000 x 20000 passes, 30000 x 24000 does not, and
  // the message says 715 megapixels.
  if (size.width <= kMostBytes && size.height <= kMostBytes && size.width * size.height <= kMostBytes / 3) return {};
  return subject + " " + path.utf8_string() + " says it is " + std::to_string(size.width) + " x " +
         std::to_string(size.height) + " pixels; a picture is read here only up to " +
         std::to_string(kMostBytes / 3 / 1000000) + " megapixels";
}
