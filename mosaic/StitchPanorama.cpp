/*
 * Checks that a set of source images can be stitched together, settles one pixel type and colour
 * layout for them, and starts the stitch in matching containers. stitchPanorama probes every file
 * before remapping starts, then completes a private copy of the options, which checkCodecAccepts
 * reads and the stitchers receive. With outputMode 1 it calls the float instances directly;
 * otherwise it goes through the dispatcher of one container family. dispatchByPixelType is the
 * table lookup that turns a pixel-type name into a call.
 */
#include "mosaic/StitchPanorama.h"

#include "mosaic/RemappedPanoImage.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <vigra/basicimage.hxx>
#include <vigra/codec.hxx>
#include <vigra/error.hxx>
#include <vigra/imageinfo.hxx>
#include <vigra/rgbvalue.hxx>

#include "mosaic/OutputKind.h"
#include "mosaic/StitchDiagnostics.h"
#include "mosaic/PixelTypeDispatch.h"
#include "vigra_ext/impex/SourceDecoder.h"

namespace ZerivBase {
namespace Mosaic {

namespace {

// What the probe of one source file tells.
struct FileLayout {
  std::string fileName;
  std::string pixelType;
  int bands;
  // Counted within bands as well: RGB with alpha has bands 4 and extraBands 1, so the colour count
  // is the difference, 3.
  int extraBands;
};

// The decoder is released on return, so probing a large set does not keep its files open.
FileLayout probe(const PanoramaData& pano, unsigned image) {
  const std::string fileName = pano.imageAt(image).getFilename();
  const std::unique_ptr<vigra::Decoder> decoder = vigra_ext::openSourceDecoder(fileName);
  return {fileName, decoder->getPixelType(), int(decoder->getNumBands()), int(decoder->getNumExtraBands())};
}

// Two bands count as grey only when the second is an extra band; two colour bands are neither grey
// nor RGB.
bool isGrey(const FileLayout& f) { return f.bands == 1 || (f.bands == 2 && f.extraBands == 1); }
bool isRgb(const FileLayout& f) { return f.bands == 3 || (f.bands == 4 && f.extraBands == 1); }

bool isSmallType(const std::string& t) { return t == "UINT8" || t == "INT16" || t == "UINT16"; }

// Refuses, before anything is remapped, a pixel type or band count that the codec of the
// output's extension would refuse only when the first file is written.
void checkCodecAccepts(const PanoramaOptions& options, int colourBands) {
  const OutputKind kind = outputKindOf(options.outputFormat);
  // The other kinds do not go through this codec check: layered TIFF is written with libtiff
  // directly, and the unsupported kinds raise their own error in stitchPanoIntern.
  if (kind != OutputKind::SingleFile && kind != OutputKind::PerImageFiles) return;
  const std::string extension = options.getOutputExtension();
  std::string codec;
  try {
    // The stem is arbitrary; the extension selects the codec.
    codec = vigra::getEncoderType("probe." + extension);
  } catch (const vigra::PreconditionViolation&) {
    throw std::runtime_error("no image codec writes ." + extension + " files (output format " +
                             PanoramaOptions::getFormatName(options.outputFormat) + ")");
  }
  if (!vigra::isPixelTypeSupported(codec, options.outputPixelType))
    throw std::runtime_error("output format " + PanoramaOptions::getFormatName(options.outputFormat) +
                             " cannot store " + options.outputPixelType + " pixels");
  // One file per image carries the alpha as an extra band.
  if (kind == OutputKind::PerImageFiles && !vigra::isBandNumberSupported(codec, colourBands + 1))
    throw std::runtime_error("output format " + PanoramaOptions::getFormatName(options.outputFormat) +
                             " cannot store images with an alpha channel");
}

}  // namespace

void dispatchByPixelType(const std::vector<PanoInternEntry>& table, const PanoramaData& pano,
                         const PanoramaOptions& options, AppBase::MultiProgressDisplay& progress,
                         const std::string& basename, const std::set<unsigned>& images, const char* pixelType) {
  // A null name becomes an empty one, because constructing a std::string from a null pointer is
  // undefined.
  const std::string name = pixelType ? pixelType : "";
  for (const PanoInternEntry& entry : table)
    if (entry.pixelType == name) {
      entry.stitch(pano, options, progress, basename, images);
      return;
    }
  throw std::runtime_error("Unsupported pixel type: " + name);
}

void stitchPanorama(const PanoramaData& pano, const PanoramaOptions& options, AppBase::MultiProgressDisplay& progress,
                    const std::string& basename, const std::set<unsigned>& images) {
  if (images.empty()) throw std::runtime_error("no images to stitch");
  outputKindOf(options.outputFormat);  // range check before any table is read
  resetGpuRemapWarning();

  // The set is ordered, so the lowest image number is the reference for the comparisons below. The
  // empty check above makes this dereference valid.
  const FileLayout first = probe(pano, *images.begin());
  // Grey photos among colour ones are a normal set: all are stitched as RGB, grey copied to
  // the three channels on import.
  bool anyRgb = false;
  for (const unsigned image : images) {
    const FileLayout f = probe(pano, image);
    if (f.pixelType != first.pixelType)
      throw std::runtime_error("image " + f.fileName + " uses " + f.pixelType + " valued pixel, while " +
                               first.fileName + " uses: " + first.pixelType);
    const bool greyAndRgb = (isGrey(f) && isRgb(first)) || (isRgb(f) && isGrey(first));
    // Colour bands are compared without extra bands, so RGB (3 - 0) matches RGB with alpha (4 -
    // 1). Grey beside RGB is let through by the test above, while two colour bands beside grey (2
    // against 1) are refused.
    if (!greyAndRgb && f.bands - f.extraBands != first.bands - first.extraBands)
      throw std::runtime_error("image " + f.fileName + " has " + std::to_string(f.bands) + " channels, while " +
                               first.fileName + " uses: " + std::to_string(first.bands));
    anyRgb = anyRgb || isRgb(f);
  }

  PanoramaOptions working = options;
  std::string pixelType = first.pixelType;
  // Mode 1 defaults only the type that is written, since its containers are float whatever the
  // sources hold. In the other modes both names end up equal: UINT8 sources with no requested type
  // stitch and write UINT8, and with UINT16 requested they do both in UINT16.
  if (working.outputMode == 1) {
    if (working.outputPixelType.empty()) working.outputPixelType = "FLOAT";
  } else {
    working.outputResponseParams = pano.imageCopy(0).getEMoRParams();
    if (working.outputPixelType.empty())
      working.outputPixelType = pixelType;
    else
      pixelType = working.outputPixelType;
  }

  // A grey first image does not settle the layout: one RGB image later in the set makes this false
  // and the whole set RGB.
  const bool grey = isGrey(first) && !anyRgb;
  if (!grey && !anyRgb)
    failWithStitcherLine(198, "ZerivBase::Mosaic::stitchPanorama",
                         "unsupported depth, only images with 1 and 3 channel images are supported");
  // Has to follow the defaulting above, because it reads outputPixelType. The count leaves out
  // alpha: for per-image files, grey asks the codec for 2 bands and RGB for 4.
  checkCodecAccepts(working, grey ? 1 : 3);

  if (working.outputMode == 1) {
    if (grey)
      stitchPanoIntern<vigra::BasicImage<float>, vigra::BasicImage<unsigned char>>(pano, working, progress, basename,
                                                                                   images);
    else
      stitchPanoIntern<vigra::BasicImage<vigra::RGBValue<float>>, vigra::BasicImage<unsigned char>>(
          pano, working, progress, basename, images);
    return;
  }
  // Tests the type chosen above, not that of the sources: UINT8 photos with FLOAT requested go to
  // a wide family.
  const bool small = isSmallType(pixelType);
  if (grey && small)
    stitchByPixelType<PixelFamily::GreySmall>(pano, working, progress, basename, images, pixelType.c_str());
  else if (grey)
    stitchByPixelType<PixelFamily::GreyWide>(pano, working, progress, basename, images, pixelType.c_str());
  else if (small)
    stitchByPixelType<PixelFamily::RgbSmall>(pano, working, progress, basename, images, pixelType.c_str());
  else
    stitchByPixelType<PixelFamily::RgbWide>(pano, working, progress, basename, images, pixelType.c_str());
}

}  // namespace Mosaic
}  // namespace ZerivBase
