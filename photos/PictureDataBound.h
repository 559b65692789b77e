// What a picture file's bytes can hold. Every codec spends some least number of bytes on a
// pixel (a bit on each 8 x 8 block of a JPEG, 1032 bytes to one in deflate, ...), so a file too
// short for the size its header claims is not that picture: it is refused before a decoder
// allocates the pixels. Formats are told by their first bytes, never by the file's name.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>

#include "photos/ClaimedSize.h"

struct PictureDataClaim {
  PictureSize size;            // the largest picture the file says it holds
  std::uint64_t dataBytes = 0;  // the bytes that hold its pixels, at most
  std::uint64_t leastBytes = 0; // the bytes the codec needs for that size, at least
  bool cut = false;            // the file ends inside the picture's data (a GIF cut short)
  const char* format = "";     // "a JPEG", "a GIF", ...
};

// What the file's header claims of its pixels; none for formats not known here or a header
// that does not parse (the decoder then says what is wrong). JPEG, PNG, GIF, BMP, ICO, CUR,
// ANI, PNM and TIFF.
std::optional<PictureDataClaim> pictureDataClaim(const wxString& path);

// Empty when the file's bytes can hold what its header claims; else why not, for the user:
// "<subject> <path> says it is W x H pixels, but its N bytes of picture data cannot hold them:
// a GIF of that size takes at least M", or that its data ends before the picture's.
std::string unheldClaimText(const std::string& subject, const wxString& path, const PictureDataClaim& claim);
