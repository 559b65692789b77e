/*
 * Keeps the output settings of a panorama consistent and writes them as script lines. Size,
 * horizontal view, projection and output region depend on each other, so the setters adjust the
 * rest when one changes. The vertical view is not stored: getVerticalFov measures it by mapping
 * the bottom edge through a transform, and setVerticalFov goes the other way and changes the
 * height through applyHeight. The clamping limits sit in projectionFeatures, so a projection's
 * features must be loaded before its parameters or views are set.
 */
#include "panodata/PanoramaOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "algorithms/PTools/Transform.h"
#include "algorithms/pano13.h"
#include "panodata/SrcPanoImage.h"
#include "zeriv_utils/diagnostics.h"
#include "zeriv_utils/utils.h"

namespace ZerivBase {
namespace {

struct FormatRow {
  const char* name;
  const char* extension;
};

// The row index is the format number, so the order matters: printScriptLine tests 0 for JPEG and 2
// to 6 for TIFF, and kDefaultFormat is 3. A larger formatCount without a matching row would leave
// null pointers for getFormatFromName to compare with.
const FormatRow formats[PanoramaOptions::formatCount] = {
    {"JPEG", "jpg"},          {"PNG", "png"},
    {"TIFF", "tif"},          {"TIFF_m", "tif"},
    {"TIFF_mask", "tif"},     {"TIFF_multilayer", "tif"},
    {"TIFF_multilayer_mask", "tif"},
    {"PICT", "pict"},         {"PSD", "psd"},
    {"PSD_m", "psd"},         {"PSD_mask", "psd"},
    {"PAN", "pan"},           {"IVR", "ivr"},
    {"IVR_java", "IVR_java"}, {"VRML", "wrl"},
    {"QTVR", "mov"},          {"HDR", "hdr"},
    {"HDR_m", "hdr"},         {"EXR", "exr"},
    {"EXR_m", "exr"},
};

constexpr int kDefaultFormat = 3;  // "TIFF_m"
// Log readers key on the place of the "could not parse format" line.
constexpr int kFormatErrorLine = 88;

// Names and extensions are both looked up through this check, so a number outside 0..19 throws
// instead of reading past the table.
const FormatRow& formatRow(int format) {
  if (format < 0 || format >= PanoramaOptions::formatCount)
    throw std::out_of_range("output format " + std::to_string(format) + " is not in 0..19");
  return formats[format];
}

}  // namespace

bool queryProjectionFeatures(int projection, ProjectionFeatures& features) {
  features = ProjectionFeatures();
  features.projection = projection;
  pano_projection_features raw;
  // With raw zeroed, a field the library leaves unset reads as 0 or as a null name, which the
  // tests below turn into an empty string.
  std::memset(&raw, 0, sizeof raw);
  if (projection < 0 || !panoProjectionFeaturesQuery(projection, &raw)) return false;
  features.internalFormat = raw.internalFormat;
  features.maxVFOV = raw.maxVFOV;
  features.maxHFOV = raw.maxHFOV;
  features.name = raw.name ? raw.name : "";
  // parm has room for three entries; a larger count would make the loop write past it, and a
  // negative one is taken as 0.
  features.numberOfParameters =
      std::clamp(raw.numberOfParameters, 0, static_cast<int>(features.parm.size()));
  for (int i = 0; i < features.numberOfParameters; ++i) {
    features.parm[i].minValue = raw.parm[i].minValue;
    features.parm[i].maxValue = raw.parm[i].maxValue;
    features.parm[i].name = raw.parm[i].name ? raw.parm[i].name : "";
    features.parm[i].defValue = raw.parm[i].defValue;
  }
  return true;
}

PanoramaOptions::PanoramaOptions() : width(0), height(0), outputRegion(0, 0, 0, 0) { reset(); }

void PanoramaOptions::reset() {
  hfov = 360.0;
  projection = 2;
  width = 4000;
  height = 2000;
  outputRegion = vigra::Rect2D(0, 0, 4000, 2000);
  outputFile = "panorama";
  tiffSaveCropped = true;
  tiffCompression = "LZW";
  gamma = 1.0;
  huberSigma = 2.0;
  outputJPEGQuality = 100;
  photometricHuberSigma = 2.0 / 255.0;
  colorCorrection = 0;
  colorReferenceImage = 0;
  optimizerFlagS = 0.0;
  optimizeReferenceImage = 0;
  interpolator = 0;
  outputFormat = kDefaultFormat;
  remapAcceleration = 1;
  blender = 2;
  mergeMode = 0;
  remapper = 0;
  remapOnGpu = false;
  writeCoordinateImages = false;
  outputMode = 0;
  outputLDRBlended = true;
  outputLDRLayers = false;
  outputLDRExposureRemapped = false;
  outputLDRExposureLayers = false;
  outputLDRExposureLayersFused = false;
  outputLDRExposureBlended = false;
  outputHDRBlended = false;
  outputHDRLayers = false;
  outputHDRStacks = false;
  outputLayersCompression = "LZW";
  outputImageType = "tif";
  outputImageTypeCompression = "LZW";
  outputImageTypeHDR = "exr";
  outputImageTypeHDRCompression = "LZW";
  kjblendOptions.clear();
  kjfuseOptions.clear();
  hdrmergeOptions.clear();
  outputResponseParams.resize(5, 0.0f);
  outputExposureValue = 0.0;
  outputPixelType.clear();
  // These calls come last because they compute with the fields set above. The height is measured
  // as a view and set again: at 4000 pixels for 360 degrees, half the height, 1000 pixels, is 90
  // degrees, so the view is 180 and the height stays 2000.
  queryProjectionFeatures(projection, projectionFeatures);
  resetProjectionParameters();
}

std::string PanoramaOptions::getFormatName(int format) { return formatRow(format).name; }

int PanoramaOptions::getFormatFromName(const std::string& name) {
  for (int i = 0; i < formatCount; ++i)
    if (name == formats[i].name) return i;
  zeriv_utils::writeDiagnostic(zeriv_utils::LogLevel::Error, __FILE__, kFormatErrorLine,
                               "ZerivBase::PanoramaOptions::getFormatFromName",
                               "could not parse format " + name);
  return kDefaultFormat;
}

std::string PanoramaOptions::getOutputExtension() const { return formatRow(outputFormat).extension; }

// For the numbers left out, such as 3 or 10, setVerticalFov leaves the height alone and
// setHorizontalFov ignores keepView.
bool PanoramaOptions::canConvertFov(int projection) {
  switch (projection) {
    case 0: case 1: case 2: case 5: case 7: case 11:
    case 12: case 13: case 16: case 17: case 18: case 19:
      return true;
    default:
      return false;
  }
}

void PanoramaOptions::setProjection(int p) {
  // Only the first 12 library projections are offered; a negative number is no projection.
  if (p < 0 || p >= projectionCount) p = 2;
  projection = p;
  // The features come before the parameters, since the count, defaults and limits applied next are
  // read from them.
  queryProjectionFeatures(p, projectionFeatures);
  projectionParameters.resize(projectionFeatures.numberOfParameters, 0.0);
  resetProjectionParameters();
}

void PanoramaOptions::resetProjectionParameters() {
  std::vector<double> defaults;
  for (int i = 0; i < projectionFeatures.numberOfParameters; ++i)
    defaults.push_back(projectionFeatures.parm[i].defValue);
  setProjectionParameters(defaults);
}

// A list of the wrong length is ignored and the old parameters stay, but the view limits below are
// applied in either case. With limits of 0 and 90, a value of 120 is stored as 90.
void PanoramaOptions::setProjectionParameters(const std::vector<double>& values) {
  if (static_cast<int>(values.size()) == projectionFeatures.numberOfParameters) {
    projectionParameters = values;
    for (std::size_t i = 0; i < projectionParameters.size(); ++i) {
      const ProjectionParameter& limits = projectionFeatures.parm[i];
      double& v = projectionParameters[i];
      if (v > limits.maxValue) v = limits.maxValue;
      if (v < limits.minValue) v = limits.minValue;
    }
  }
  projectionFeatures.maxHFOV = 360.0;
  projectionFeatures.maxVFOV = 180.0;
  if (hfov <= 0.0) hfov = 1.0;
  if (hfov > projectionFeatures.maxHFOV) hfov = projectionFeatures.maxHFOV;
  // New parameters can change how many degrees the same height covers. Measuring the view and
  // setting it again lowers the height when the view exceeds the limit.
  setVerticalFov(getVerticalFov());
}

// Callers ask this before they change width or height; afterwards a whole region would no longer
// match the new size and would be treated as a partial one.
bool PanoramaOptions::regionIsWhole() const {
  return outputRegion == vigra::Rect2D(0, 0, static_cast<int>(width), static_cast<int>(height));
}

void PanoramaOptions::setWidth(unsigned int w, bool keepView) {
  // Projections 2 and 7 get an even width, so 2001 becomes 2002, and the scale is taken from the
  // rounded value.
  if ((projection == 2 || projection == 7) && w % 2 == 1) ++w;
  const bool whole = regionIsWhole();
  // Without an old width there is no view to scale: the region becomes whole.
  const bool scalable = width != 0;
  // Going from 4000 x 2000 to a width of 2000 gives 0.5. A region from (1000, 500) to (3000, 1500)
  // first becomes 500 to 1500 across; with keepView the height then becomes 1000 and the rows 250
  // to 750.
  const double scale = scalable ? static_cast<double>(w) / static_cast<double>(width) : 1.0;
  width = w;
  const vigra::Rect2D all(0, 0, static_cast<int>(width), static_cast<int>(height));
  if (whole || !scalable) {
    outputRegion = all;
  } else {
    outputRegion.setUpperLeft(vigra::Point2D(zeriv_utils::roundToNearestInt(outputRegion.left() * scale),
                                             outputRegion.top()));
    outputRegion.setLowerRight(vigra::Point2D(zeriv_utils::roundToNearestInt(outputRegion.right() * scale),
                                              outputRegion.bottom()));
    outputRegion &= all;
  }
  if (!keepView || !scalable) return;
  // A panorama keeps at least one row, as setHeight does.
  height = static_cast<unsigned int>(std::max(1, zeriv_utils::roundToNearestInt(scale * height)));
  const vigra::Rect2D scaled(0, 0, static_cast<int>(width), static_cast<int>(height));
  if (whole) {
    outputRegion = scaled;
  } else {
    outputRegion.setUpperLeft(vigra::Point2D(outputRegion.left(),
                                             zeriv_utils::roundToNearestInt(outputRegion.top() * scale)));
    outputRegion.setLowerRight(vigra::Point2D(outputRegion.right(),
                                              zeriv_utils::roundToNearestInt(outputRegion.bottom() * scale)));
    outputRegion &= scaled;
  }
  // Rounding the height can push the vertical view just over the limit, so it is set back to the
  // limit here.
  if (canConvertFov(projection) && getVerticalFov() > projectionFeatures.maxVFOV)
    setVerticalFov(projectionFeatures.maxVFOV);
}

void PanoramaOptions::setHeight(unsigned int h) {
  const bool whole = regionIsWhole();
  applyHeight(h == 0 ? 1 : h, whole);
}

// A partial region keeps its place relative to the middle of the panorama.
void PanoramaOptions::applyHeight(unsigned int h, bool wasWhole) {
  // The difference is signed, as unsigned subtraction would wrap when the panorama shrinks. From
  // 2000 to 1000 rows it is -1000 and the shift -500, so rows 500 to 1500 become 0 to 1000. An odd
  // difference is halved towards zero.
  const long long d = static_cast<long long>(h) - static_cast<long long>(height);
  height = h;
  const vigra::Rect2D all(0, 0, static_cast<int>(width), static_cast<int>(height));
  if (wasWhole) {
    outputRegion = all;
  } else {
    const int shift = static_cast<int>(d / 2);
    outputRegion.setUpperLeft(vigra::Point2D(outputRegion.left(), outputRegion.top() + shift));
    outputRegion.setLowerRight(vigra::Point2D(outputRegion.right(), outputRegion.bottom() + shift));
    outputRegion &= all;
  }
}

void PanoramaOptions::setHorizontalFov(double v, bool keepView) {
  keepView = keepView && canConvertFov(projection);
  if (v <= 0.0) v = 1.0;
  // The vertical view depends on hfov, so it is measured before hfov changes and turned back into
  // a height afterwards.
  const double vfov = keepView ? getVerticalFov() : 0.0;
  hfov = v > projectionFeatures.maxHFOV ? projectionFeatures.maxHFOV : v;
  if (keepView) setVerticalFov(vfov > projectionFeatures.maxVFOV ? projectionFeatures.maxVFOV : vfov);
}

namespace {

// An equirectangular photo of the whole sphere, one pixel per degree: the transforms between
// it and the panorama measure the panorama's view in degrees.
SrcPanoImage degreeReferenceImage() {
  SrcPanoImage ref;
  ref.setProjection(4);
  ref.setHFOV(360.0);
  ref.setSize(vigra::Size2D(360, 180));
  return ref;
}

}  // namespace

double PanoramaOptions::getVerticalFov() const {
  PTools::Transform transform;
  transform.initPanoToImage(degreeReferenceImage(), *this);
  // The middle of the bottom edge, relative to the panorama centre.
  DoublePoint edge;
  transform.mapPoint(edge, DoublePoint(0.0, 0.5 * height));
  // An edge past the pole lands on the far side of the sphere, at x beyond 90, so its angle from
  // the centre is 180 minus y: a y of 80 there means 100 degrees and a view of 200.
  const double v = (edge.x > 90.0 || edge.y < -90.0) ? 180.0 - edge.y : edge.y;
  return 2.0 * v;
}

// Maps the point v/2 degrees from the centre into panorama pixels and takes twice its y as the
// height. Projection, width and hfov must already hold their final values, as the transform is
// built from this object.
void PanoramaOptions::setVerticalFov(double v) {
  if (v > projectionFeatures.maxVFOV) v = projectionFeatures.maxVFOV;
  if (!canConvertFov(projection)) return;
  const bool whole = regionIsWhole();
  if (!(v > 0.0)) v = 1.0;  // NaN as well
  PTools::Transform transform;
  transform.initImageToPano(degreeReferenceImage(), *this);
  DoublePoint edge;
  // A view the projection cannot show (or a failed mapping) keeps the height: a height of 0
  // or of a wrapped number would break every later use of the options.
  if (!transform.mapPoint(edge, DoublePoint(0.0, 0.5 * v)) || !std::isfinite(edge.y)) return;
  // The sign of the mapped y does not matter, and a result that rounds to 0 becomes one row.
  const long long rounded = std::llabs(static_cast<long long>(zeriv_utils::roundToNearestInt(2.0 * edge.y)));
  const unsigned int newHeight = rounded == 0 ? 1u : static_cast<unsigned int>(rounded);
  applyHeight(newHeight, whole);
}

void PanoramaOptions::setOutputRegion(const vigra::Rect2D& region) {
  outputRegion = region & vigra::Rect2D(0, 0, static_cast<int>(width), static_cast<int>(height));
}

// With forOptimizer set, colour correction, exposure, mode, pixel type and region are left out;
// the rest of the p-line and the whole m-line stay. At the usual stream precision of 6, the
// default m-line is "m g1 i0 f0 m2 p0.00784314".
void PanoramaOptions::printScriptLine(std::ostream& o, bool forOptimizer) const {
  o << "p f" << projection << " w" << width << " h" << height << " v" << hfov << " ";
  if (!forOptimizer) {
    static const char* const correctionKeys[] = {"", " k", " b", " d"};
    if (colorCorrection >= 1 && colorCorrection <= 3)
      o << correctionKeys[colorCorrection] << colorReferenceImage;
    o << " E" << outputExposureValue;
    o << " R" << outputMode;
    // Quoted when it holds blanks, as it was read: bare, its words would read as other keys.
    if (outputPixelType.find_first_of(" \t") != std::string::npos)
      o << " T\"" << outputPixelType << "\"";
    else if (!outputPixelType.empty())
      o << " T" << outputPixelType;
    // The order is left, right, top, bottom, not that of the two corners.
    if (!regionIsWhole())
      o << " S" << outputRegion.left() << "," << outputRegion.right() << ","
        << outputRegion.top() << "," << outputRegion.bottom();
  }
  if (projectionFeatures.numberOfParameters > 0) {
    o << " P\"";
    for (std::size_t i = 0; i < projectionParameters.size(); ++i)
      o << (i ? " " : "") << projectionParameters[i];
    o << "\"";
  }
  o << " n\"" << getFormatName(outputFormat);
  // The quality and TIFF keys belong inside the quotes opened before the format name, which close
  // after them.
  if (outputFormat == 0) o << " q" << outputJPEGQuality;
  if (outputFormat >= 2 && outputFormat <= 6) {
    o << " c:" << tiffCompression;
    if (tiffSaveCropped) o << " r:CROP";
  }
  o << "\"" << std::endl;

  o << "m g" << gamma << " i" << interpolator;
  if (remapAcceleration == 1) o << " f0";
  if (remapAcceleration == 2) o << " f1";
  o << " m" << huberSigma << " p" << photometricHuberSigma;
  if (optimizerFlagS != 0.0) o << " s1";
  o << std::endl;
}

}  // namespace ZerivBase
