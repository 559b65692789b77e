/*
 * Sets the tags that describe one layer of a TIFF and writes out its directory. Placement, naming
 * and compression are set first, the pixel layout next, just before the rows, and the flush ends
 * the layer. Each libtiff result goes through one check that throws, so a layer stops at its first
 * failure with the later tags unset.
 */
#include "vigra_ext/tiff/TiffLayerWriter.h"

#include "zeriv_utils/diagnostics.h"

namespace vigra_ext {

namespace detail {

// The text in what completes the message, so callers pass a noun such as "a scanline".
void checkTiff(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("layered TIFF: libtiff could not write ") + what);
}

void setTiffLayerStructure(TIFF* tiff, std::uint32_t width, std::uint32_t height, std::uint16_t bits,
                           std::uint16_t samplesPerPixel, std::uint16_t sampleFormat) {
  // The sample count includes the alpha: grey with alpha has 2 and stays MINISBLACK, RGB with
  // alpha has 4 and becomes RGB.
  const std::uint16_t photometric = samplesPerPixel > 2 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
  checkTiff(TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width), "ImageWidth");
  checkTiff(TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height), "ImageLength");
  checkTiff(TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits), "BitsPerSample");
  checkTiff(TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samplesPerPixel), "SamplesPerPixel");
  checkTiff(TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG), "PlanarConfiguration");
  checkTiff(TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, sampleFormat), "SampleFormat");
  checkTiff(TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric), "PhotometricInterpretation");
  // Each row is a strip of its own, so it is compressed independently of the others.
  checkTiff(TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(1)), "RowsPerStrip");
  checkTiff(TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), extra), "ExtraSamples");
}

}  // namespace detail

namespace {

struct NamedCompression {
  const char* name;
  std::uint16_t code;
};

// Exact, case-sensitive names. JPEG is listed so that it is refused with a warning.
constexpr NamedCompression kCompressions[] = {
    {"JPEG", COMPRESSION_OJPEG},
    {"LZW", COMPRESSION_LZW},
    {"DEFLATE", COMPRESSION_DEFLATE},
    {"PACKBITS", COMPRESSION_PACKBITS},
};

}  // namespace

std::uint16_t tiffLayerCompression(const std::string& name) {
  for (const auto& c : kCompressions) {
    if (name != c.name) continue;
    // libtiff decodes old-style JPEG but cannot write it: every scanline would fail.
    if (c.code == COMPRESSION_OJPEG || !TIFFIsCODECConfigured(c.code)) {
      ZERIV_WARN("TIFF compression " << name << " cannot be written, the layer is written uncompressed");
      return COMPRESSION_NONE;
    }
    return c.code;
  }
  // No entry matched, for instance "lzw" in lower case: the layer is uncompressed and, unlike for
  // a refused codec, no warning is given.
  return COMPRESSION_NONE;
}

void writeTiffLayerTags(TIFF* tiff, const std::string& pageName, const std::string& documentName,
                        const std::string& compression, std::uint16_t page, std::uint16_t numberOfPages,
                        vigra::Diff2D offset, vigra::Size2D canvas,
                        const vigra::ImageExportInfo::ICCProfile& iccProfile) {
  using detail::checkTiff;
  if (tiff == nullptr) throw std::invalid_argument("writeTiffLayerTags(): no open TIFF file");
  // Checked before the casts to unsigned below, where -1 would become 4294967295. A canvas of size
  // zero passes.
  if (canvas.x < 0 || canvas.y < 0) throw std::invalid_argument("writeTiffLayerTags(): negative canvas size");
  if (numberOfPages > 1) {
    // TIFFCreateDirectory returns 0 on success, unlike TIFFSetField, which returns 1. The new
    // directory starts from defaults, so the tags below are set again for every page.
    if (page > 1) checkTiff(TIFFCreateDirectory(tiff) == 0, "a new directory");
    checkTiff(TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, std::uint32_t(FILETYPE_PAGE)), "NewSubfileType");
    checkTiff(TIFFSetField(tiff, TIFFTAG_PAGENUMBER, page, numberOfPages), "PageNumber");
  }
  // A reader gets the pixel offset back as position times resolution, so this 150 and the divisors
  // below must change together. An offset of 300 pixels is stored as 2.0 inches.
  checkTiff(TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 150.0), "XResolution");
  checkTiff(TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 150.0), "YResolution");
  // Positions are in inches at 150 pixels per inch, computed in single precision.
  checkTiff(TIFFSetField(tiff, TIFFTAG_XPOSITION, static_cast<double>(float(offset.x) / 150.0f)), "XPosition");
  checkTiff(TIFFSetField(tiff, TIFFTAG_YPOSITION, static_cast<double>(float(offset.y) / 150.0f)), "YPosition");
  checkTiff(TIFFSetField(tiff, TIFFTAG_PIXAR_IMAGEFULLWIDTH, std::uint32_t(canvas.x)), "the canvas width");
  checkTiff(TIFFSetField(tiff, TIFFTAG_PIXAR_IMAGEFULLLENGTH, std::uint32_t(canvas.y)), "the canvas height");
  checkTiff(TIFFSetField(tiff, TIFFTAG_DOCUMENTNAME, documentName.c_str()), "DocumentName");
  checkTiff(TIFFSetField(tiff, TIFFTAG_PAGENAME, pageName.c_str()), "PageName");
  checkTiff(TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, "stitched with zeriv"), "ImageDescription");
  // The codec has to be chosen before the first row is written, as libtiff refuses to change it
  // afterwards.
  checkTiff(TIFFSetField(tiff, TIFFTAG_COMPRESSION, tiffLayerCompression(compression)), "Compression");
  // An empty profile leaves the tag out altogether.
  if (iccProfile.size() > 0)
    checkTiff(TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(iccProfile.size()), iccProfile.data()),
              "ICCProfile");
}

// Must run before the next page's tags: creating a directory resets the one in memory, and this
// layer's would be lost.
void flushTiffLayer(TIFF* tiff) {
  if (tiff == nullptr) throw std::invalid_argument("flushTiffLayer(): no open TIFF file");
  detail::checkTiff(TIFFFlush(tiff) == 1, "the layer's directory");
}

}  // namespace vigra_ext
