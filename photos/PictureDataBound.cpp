/*
 * Reads headers by hand to learn a picture's claimed size and a lower bound on the bytes its
 * pixels need. pictureDataClaim matches the first 32 bytes against known signatures and passes
 * control to one parser per format, which returns a PictureDataClaim or nothing. All but the TIFF
 * parser, which goes through libtiff, work on raw bytes, and the container parsers reuse the
 * simpler ones: an animated cursor goes to the icon parser, and that to the PNG or bitmap one.
 * unheldClaimText then compares the two byte counts and words the refusal. Estimates lean towards
 * acceptance: divisions round the need down, and the data often counts headers too.
 */
#include "photos/PictureDataBound.h"

#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <fstream>
#include <vector>

#include "vigra_ext/tiff/TiffErrorScope.h"
#include "vigra_ext/tiff/UnmappedTiff.h"

namespace {

// Random reads from the file; a read past its end gives fewer bytes, never a fault.
class Bytes {
 public:
  explicit Bytes(const wxString& path) : m_in(std::string(path.fn_str()), std::ios::binary) {
    if (!m_in) return;
    m_in.seekg(0, std::ios::end);
    // tellg gives -1 when it fails; the max turns that into an empty file instead of a huge
    // unsigned length.
    m_length = std::uint64_t(std::max<std::streamoff>(m_in.tellg(), 0));
  }
  bool ok() const { return bool(m_in) || m_length > 0; }
  std::uint64_t length() const { return m_length; }
  std::vector<unsigned char> at(std::uint64_t offset, std::size_t n) {
    // This test also keeps the subtraction below from wrapping. Clamping n before the vector is
    // made means a bogus offset or count from a header cannot ask for more memory than the file is
    // long.
    if (offset >= m_length) return {};
    n = std::size_t(std::min<std::uint64_t>(n, m_length - offset));
    std::vector<unsigned char> out(n);
    // An earlier short read leaves the stream's eof and fail bits set, and the seek would then
    // fail.
    m_in.clear();
    m_in.seekg(std::streamoff(offset));
    m_in.read(reinterpret_cast<char*>(out.data()), std::streamsize(n));
    out.resize(std::size_t(std::max<std::streamsize>(m_in.gcount(), 0)));
    return out;
  }

 private:
  std::ifstream m_in;
  std::uint64_t m_length = 0;
};

// Widened to 64 bits before shifting, so the sums and products the parsers build on these are not
// done in int. The caller must have checked that the bytes are there.
std::uint64_t le16(const unsigned char* p) { return std::uint64_t(p[0]) | std::uint64_t(p[1]) << 8; }
std::uint64_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }
std::uint64_t be16(const unsigned char* p) { return std::uint64_t(p[0]) << 8 | p[1]; }
std::uint64_t be32(const unsigned char* p) { return be16(p) << 16 | be16(p + 2); }
// Takes the low 32 bits as two's complement: 0xFFFFFFFF becomes -1. Bitmap headers need it, as
// their height may be negative.
std::int64_t signed32(std::uint64_t v) { return std::int64_t(std::int32_t(std::uint32_t(v))); }

std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }
// A row fills whole bytes: 10 pixels of 1 bit take 2 bytes, not 1.
std::uint64_t rowBytes(std::uint64_t width, std::uint64_t bits) { return ceilDiv(width * bits, 8); }

// The length is passed in because some signatures contain zero bytes, where a string comparison
// would stop early.
bool starts(const std::vector<unsigned char>& h, const char* sig, std::size_t n) {
  return h.size() >= n && std::memcmp(h.data(), sig, n) == 0;
}

// Huffman codes are at least a bit: one per 8 x 8 block of the full-size component (one per
// sample in a lossless frame). Arithmetic coding has no such floor.
std::optional<PictureDataClaim> jpegClaim(Bytes& file) {
  // Starts behind the two-byte start marker. The loop steps from segment to segment until a frame
  // header, a scan or the end of the image; the cap on rounds bounds the work on a file of endless
  // tiny segments.
  std::uint64_t at = 2;
  for (int segments = 0; segments < 4096; ++segments) {
    // Nine bytes reach just to the end of the width in a frame header; four are enough to step
    // over another segment.
    std::vector<unsigned char> m = file.at(at, 9);
    if (m.size() < 4 || m[0] != 0xFF) return std::nullopt;
    const unsigned char marker = m[1];
    // A marker may be preceded by extra 0xFF fill bytes, so move on by one and look again.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // C4, C8 and CC lie in the range of frame markers but are not frames: they are the Huffman
    // tables, a reserved code and the arithmetic conditioning.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (m.size() < 9) return std::nullopt;
      PictureDataClaim claim;
      claim.size = PictureSize{be16(&m[7]), be16(&m[5])};
      if (claim.size.width == 0 || claim.size.height == 0) return std::nullopt;  // height given later
      claim.format = "a JPEG";
      // The whole file, metadata included, so the data is overstated rather than understated.
      claim.dataBytes = file.length();
      const bool arithmetic = marker >= 0xC9;
      const bool lossless = marker == 0xC3 || marker == 0xC7;
      const std::uint64_t units = lossless ? claim.size.width * claim.size.height
                                           : ceilDiv(claim.size.width, 8) * ceilDiv(claim.size.height, 8);
      // One bit per unit: 8000 x 6000 pixels are 1000 x 750 blocks, hence at least 93750 bytes.
      claim.leastBytes = arithmetic ? 0 : units / 8;
      return claim;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the scan
    // The stored length counts its own two bytes but not the marker's two.
    at += 2 + be16(&m[2]);
  }
  return std::nullopt;
}

// Deflate gives at most 1032 bytes for one (a 258-byte match in two bits).
std::optional<PictureDataClaim> pngClaim(const std::vector<unsigned char>& h, std::uint64_t length) {
  if (h.size() < 26) return std::nullopt;
  // Samples per pixel, indexed by colour type. A palette image (3) stores one index per pixel; 0
  // marks the types PNG does not define.
  static const int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
  const unsigned type = h[25];
  if (type > 6 || kChannels[type] == 0) return std::nullopt;
  PictureDataClaim claim;
  claim.size = PictureSize{be32(&h[16]), be32(&h[20])};
  claim.format = "a PNG";
  claim.dataBytes = length;
  // For 10000 x 10000 pixels of 8-bit RGB a row is 30000 bytes, the picture 300000000, and the
  // least 290697.
  claim.leastBytes = claim.size.height * rowBytes(claim.size.width, std::uint64_t(h[24]) * kChannels[type]) / 1032;
  return claim;
}

// Walks the blocks up to the first picture's data. An LZW code is at least two bits and stands
// for at most 4096 pixels.
std::optional<PictureDataClaim> gifClaim(Bytes& file, const std::vector<unsigned char>& h) {
  if (h.size() < 13) return std::nullopt;
  PictureDataClaim claim;
  claim.format = "a GIF";
  std::uint64_t at = 13;
  // The low three bits give the table's size: 7 means 3 << 8 = 768 bytes, that is 256 colours of
  // three bytes. The local table further down is coded the same way.
  if (h[10] & 0x80) at += 3u << ((h[10] & 7) + 1);
  // Sub-blocks from `at`; false when the file ends first.
  const auto skipBlocks = [&](std::uint64_t& sum) {
    for (;;) {
      const std::vector<unsigned char> n = file.at(at, 1);
      if (n.empty()) return false;
      at += 1 + n[0];
      if (n[0] == 0) return true;
      sum += n[0];
      // The last sub-block reaches past the end of the file. Its full stated length is already in
      // the sum, so the cut flag, not the byte count, has to report this.
      if (at > file.length()) return false;
    }
  };
  for (int blocks = 0; blocks < 100000; ++blocks) {
    const std::vector<unsigned char> b = file.at(at, 10);
    if (b.empty()) {
      claim.cut = true;
      return claim;
    }
    if (b[0] == 0x3B) return std::nullopt;  // no picture at all: the decoder says so
    if (b[0] == 0x21) {
      // Past the introducer and the extension's label; what follows is a plain chain of sub-blocks
      // whose sizes don't count as picture data.
      at += 2;
      std::uint64_t ignored = 0;
      if (!skipBlocks(ignored)) {
        claim.cut = true;
        return claim;
      }
      continue;
    }
    if (b[0] != 0x2C || b.size() < 10) {
      if (b[0] != 0x2C) return std::nullopt;
      claim.cut = true;
      return claim;
    }
    claim.size = PictureSize{le16(&b[5]), le16(&b[7])};
    at += 10;
    if (b[9] & 0x80) at += 3u << ((b[9] & 7) + 1);
    at += 1;  // the LZW code size
    if (!skipBlocks(claim.dataBytes)) claim.cut = true;
    // Four two-bit codes to a byte, 4096 pixels each, make 16384 pixels a byte: 1000 x 1000 pixels
    // need at least 61 bytes.
    claim.leastBytes = claim.size.width * claim.size.height / 16384;
    return claim;
  }
  return std::nullopt;
}

// A device-independent bitmap's header at `at`: uncompressed rows are whole, run lengths and
// embedded JPEG or PNG have no floor. An icon's bitmap holds its mask below the colours, in the
// doubled height.
std::optional<PictureDataClaim> dibClaim(Bytes& file, std::uint64_t at, std::uint64_t dataBytes, bool icon) {
  const std::vector<unsigned char> d = file.at(at, 40);
  if (d.size() < 12) return std::nullopt;
  const std::uint64_t headerSize = le32(&d[0]);
  std::int64_t width = 0, height = 0;
  std::uint64_t bits = 0, compression = 0;
  // The old 12-byte header has unsigned 16-bit sizes and no compression field, so compression
  // stays 0. The longer headers share the layout of the first 40 bytes.
  if (headerSize == 12) {
    width = std::int64_t(le16(&d[4]));
    height = std::int64_t(le16(&d[6]));
    bits = le16(&d[10]);
  } else if (headerSize >= 40 && d.size() >= 40) {
    width = signed32(le32(&d[4]));
    height = signed32(le32(&d[8]));
    bits = le16(&d[14]);
    compression = le32(&d[16]);
  } else {
    return std::nullopt;
  }
  if (width <= 0 || height == 0 || bits == 0) return std::nullopt;
  PictureDataClaim claim;
  // A negative height means rows stored from the top down; only its magnitude counts. Working in
  // 64 bits lets even the lowest 32-bit value be negated.
  const std::uint64_t rows = std::uint64_t(height < 0 ? -height : height) / (icon ? 2 : 1);
  claim.size = PictureSize{std::uint64_t(width), rows};
  claim.format = icon ? "an icon" : "a BMP";
  claim.dataBytes = dataBytes;
  // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, so 8 words or 32 bytes.
  const std::uint64_t padded = ceilDiv(std::uint64_t(width) * bits, 32) * 4;
  const bool plain = compression == 0 || compression == 3 || compression == 6;
  // The mask has one bit per pixel, padded likewise. A 32 x 32 icon of 32 bits needs 128 * 32 + 4
  // * 32 = 4224 bytes. With other compressions leastBytes stays 0 and the size test passes.
  if (plain) claim.leastBytes = padded * rows + (icon ? ceilDiv(std::uint64_t(width), 32) * 4 * rows : 0);
  return claim;
}

// An icon or cursor directory from `at`: every picture in it counts, as the decoder may pick any.
std::optional<PictureDataClaim> iconClaim(Bytes& file, std::uint64_t at, std::uint64_t end) {
  const std::vector<unsigned char> h = file.at(at, 6);
  if (h.size() < 6) return std::nullopt;
  const std::uint64_t count = le16(&h[4]);
  std::optional<PictureDataClaim> largest;
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(count, 256); ++i) {
    const std::vector<unsigned char> e = file.at(at + 6 + 16 * i, 16);
    if (e.size() < 16) break;
    // Offsets in the directory count from its own start, which is inside the file when the icon is
    // a chunk of an animated cursor.
    const std::uint64_t bytes = le32(&e[8]), offset = at + le32(&e[12]);
    if (offset >= end) continue;
    // The entry's stated size is trimmed to what lies before the end, so an entry cannot claim
    // bytes that are not there.
    const std::uint64_t held = std::min(bytes, end - offset);
    // 26 bytes are what pngClaim needs to reach the bit depth and colour type.
    const std::vector<unsigned char> inner = file.at(offset, 26);
    const std::optional<PictureDataClaim> claim =
        starts(inner, "\x89PNG\r\n\x1a\n", 8) ? pngClaim(inner, held) : dibClaim(file, offset, held, true);
    if (!claim) continue;
    if (claim->dataBytes < claim->leastBytes) return claim;  // one that cannot be held is enough
    if (!largest || claim->size.width * claim->size.height > largest->size.width * largest->size.height)
      largest = claim;
  }
  return largest;
}

// An animated cursor: RIFF "ACON" whose "icon" chunks are icon files.
std::optional<PictureDataClaim> aniClaim(Bytes& file) {
  std::optional<PictureDataClaim> worst;
  // Behind "RIFF", the size and the form type, where the first chunk starts.
  std::uint64_t at = 12;
  const std::uint64_t end = file.length();
  for (int chunks = 0; chunks < 100000 && at + 8 <= end; ++chunks) {
    const std::vector<unsigned char> c = file.at(at, 12);
    if (c.size() < 8) break;
    const std::uint64_t size = le32(&c[4]);
    if (std::memcmp(&c[0], "LIST", 4) == 0) {
      at += 12;  // into the list: its chunks follow its type
      continue;
    }
    if (std::memcmp(&c[0], "icon", 4) == 0) {
      // The icon's data begins after the chunk's eight-byte header and is bounded by the chunk as
      // well as by the file.
      const std::optional<PictureDataClaim> claim = iconClaim(file, at + 8, std::min(end, at + 8 + size));
      if (claim && claim->dataBytes < claim->leastBytes) return claim;
      if (claim && !worst) worst = claim;
    }
    // Chunks are padded to an even length that their size leaves out: a size of 5 moves on by 8 +
    // 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return worst;
}

// Netpbm: a text header of numbers and comments, then the samples as text or bytes.
std::optional<PictureDataClaim> pnmClaim(Bytes& file) {
  const std::vector<unsigned char> h = file.at(0, 4096);
  // The caller has already seen three bytes here, with a digit from 1 to 6 second.
  const char kind = char(h[1]);
  std::size_t at = 2;
  // Width, height and highest sample value. Bitmaps (kinds 1 and 4) have no third number, so its
  // preset 1 stands and gives one byte per sample.
  std::uint64_t numbers[3] = {0, 0, 1};
  const int wanted = kind == '1' || kind == '4' ? 2 : 3;
  for (int n = 0; n < wanted; ++n) {
    for (;;) {
      while (at < h.size() && std::isspace(h[at])) ++at;
      if (at < h.size() && h[at] == '#') {
        while (at < h.size() && h[at] != '\n' && h[at] != '\r') ++at;
        continue;
      }
      break;
    }
    if (at >= h.size() || !std::isdigit(h[at])) return std::nullopt;
    std::uint64_t v = 0;
    while (at < h.size() && std::isdigit(h[at]) && v < (std::uint64_t(1) << 40)) v = v * 10 + (h[at++] - '0');
    numbers[n] = v;
  }
  PictureDataClaim claim;
  claim.size = PictureSize{numbers[0], numbers[1]};
  claim.format = "a PNM";
  // A single whitespace byte separates the last number from the samples, hence the further 1.
  claim.dataBytes = file.length() > at ? file.length() - at - 1 : 0;
  const std::uint64_t pixels = claim.size.width * claim.size.height;
  const std::uint64_t sampleBytes = numbers[2] > 255 ? 2 : 1;
  switch (kind) {
    case '1': claim.leastBytes = pixels; break;                           // a digit each
    case '2': claim.leastBytes = pixels ? 2 * pixels - 1 : 0; break;      // and a space between
    // Three samples to a pixel, each at least a digit, with a separator between neighbours: 2
    // pixels take 11 bytes.
    case '3': claim.leastBytes = pixels ? 6 * pixels - 1 : 0; break;
    // Packed bits, with each row starting on a new byte.
    case '4': claim.leastBytes = rowBytes(claim.size.width, 1) * claim.size.height; break;
    case '5': claim.leastBytes = pixels * sampleBytes; break;
    default: claim.leastBytes = 3 * pixels * sampleBytes; break;
  }
  return claim;
}

// Uncompressed strips are whole; PackBits gives at most 64 bytes for one, LZW 4096 for nine
// bits, deflate 1032 for one; the other codecs have no floor that matters.
std::optional<PictureDataClaim> tiffClaim(const wxString& path, std::uint64_t length) {
  const std::string name(path.fn_str());
  try {
    // Made before the file is opened and destroyed after it is closed, so it spans libtiff's whole
    // use here.
    vigra_ext::TiffErrorScope quiet(name);
    const vigra_ext::UnmappedTiff tiff(name);
    std::uint32_t width = 0, height = 0;
    // The values TIFF assumes when the tags are absent.
    std::uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
      return std::nullopt;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
    PictureDataClaim claim;
    claim.size = PictureSize{width, height};
    claim.format = "a TIFF";
    claim.dataBytes = length;
    const std::uint64_t raw = rowBytes(width, std::uint64_t(bits) * samples) * height;
    switch (compression) {
      case COMPRESSION_NONE: claim.leastBytes = raw; break;
      case COMPRESSION_PACKBITS: claim.leastBytes = raw / 64; break;
      // Each 4096 bytes of pixels cost one nine-bit code: 409600 raw bytes give 100 codes, so 112
      // bytes.
      case COMPRESSION_LZW: claim.leastBytes = raw / 4096 * 9 / 8; break;
      case COMPRESSION_ADOBE_DEFLATE:
      case COMPRESSION_DEFLATE: claim.leastBytes = raw / 1032; break;
      default: break;
    }
    return claim;
  } catch (const std::exception&) {
    // A file that cannot be opened as a TIFF makes no claim, leaving the decoder to report it.
    return std::nullopt;
  }
}

}  // namespace

std::optional<PictureDataClaim> pictureDataClaim(const wxString& path) {
  Bytes file(path);
  if (!file.ok()) return std::nullopt;
  const std::vector<unsigned char> h = file.at(0, 32);
  if (starts(h, "\xFF\xD8\xFF", 3)) return jpegClaim(file);
  if (starts(h, "\x89PNG\r\n\x1a\n", 8)) return pngClaim(h, file.length());
  if (starts(h, "GIF87a", 6) || starts(h, "GIF89a", 6)) return gifClaim(file, h);
  // The bitmap header follows the 14-byte file header.
  if (starts(h, "BM", 2) && h.size() >= 14) return dibClaim(file, 14, file.length(), false);
  if (starts(h, "\0\0\1\0", 4) || starts(h, "\0\0\2\0", 4)) return iconClaim(file, 0, file.length());
  if (starts(h, "RIFF", 4) && h.size() >= 12 && std::memcmp(&h[8], "ACON", 4) == 0) return aniClaim(file);
  if (h.size() >= 3 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6' && std::isspace(h[2])) return pnmClaim(file);
  // Both byte orders, each in the classic form and in BigTIFF, which has + in place of *.
  if (starts(h, "II*\0", 4) || starts(h, "MM\0*", 4) || starts(h, "II+\0", 4) || starts(h, "MM\0+", 4))
    return tiffClaim(path, file.length());
  return std::nullopt;
}

std::string unheldClaimText(const std::string& subject, const wxString& path, const PictureDataClaim& claim) {
  const std::string says = subject + " " + path.utf8_string() + " says it is " + std::to_string(claim.size.width) +
                           " x " + std::to_string(claim.size.height) + " pixels";
  // Tested before the byte counts, since a GIF that breaks off may still hold more than its very
  // low minimum.
  if (claim.cut) return says + ", but its data ends before the picture's does";
  // Equality passes, and so does a claim whose least is 0, the value for codecs without a floor.
  if (claim.dataBytes >= claim.leastBytes) return {};
  return says + ", but its " + std::to_string(claim.dataBytes) + " bytes of picture data cannot hold them: " +
         claim.format + " of that size takes at least " + std::to_string(claim.leastBytes) +
         " bytes";
}
