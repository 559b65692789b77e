/*
 * Applies the rules that tie image variables together on top of their plain linked storage.
 * Expansions of the catalogue turn an id or a script code into the matching variable, and setters
 * write through its chain, so a change to one image reaches the images linked with it. An image
 * with crop mode 0 has its crop rectangle reset to the full image when its size or mode is set
 * here. Focal length is not stored but converted to and from HFOV, so projection, crop factor and
 * size must be set first. Pixel tests check the crop area, then the active masks.
 */
#include "panodata/SrcPanoImage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "zeriv_utils/diagnostics.h"

namespace ZerivBase {

// The names resolve to the base setters, so the crop rule of SrcPanoImage::setSize does not run.
// On an image that has links, the defaults also reach its linked partners.
void BaseSrcPanoImage::setDefaults() {
#define ZERIV_IV_DEFAULT(name, type, def, group, coded) set##name(def);
  ZERIV_IMAGE_VARIABLES(ZERIV_IV_DEFAULT)
#undef ZERIV_IV_DEFAULT
}

void BaseSrcPanoImage::linkVariable(ImageVariableId id, BaseSrcPanoImage& target) {
  visitVariablePair(id, *this, target, [](auto& mine, auto& theirs) { mine.linkWith(&theirs); });
}

// The image is passed as both halves of the pair because visitVariable gives only const access,
// and removeLinks needs a variable it can change.
void BaseSrcPanoImage::unlinkVariable(ImageVariableId id) {
  visitVariablePair(id, *this, *this, [](auto& mine, auto&) { mine.removeLinks(); });
}

bool BaseSrcPanoImage::isVariableLinked(ImageVariableId id) const {
  bool linked = false;
  visitVariable(id, [&](const auto& var) { linked = var.isLinked(); });
  return linked;
}

bool BaseSrcPanoImage::sharesLinkWith(ImageVariableId id, const BaseSrcPanoImage& other) const {
  bool shares = false;
  visitVariablePair(id, *this, other,
                    [&](const auto& mine, const auto& theirs) { shares = mine.isLinkedWith(&theirs); });
  return shares;
}

void SrcPanoImage::setSize(const vigra::Size2D& size) {
  // Leaving the chain before the store keeps the new size out of the images that shared the old
  // one.
  m_Size.removeLinks();
  m_Size.setValue(size);
  if (getCropMode() == 0) setCropRect(vigra::Rect2D(size));
}

// Modes other than 0 leave the crop rectangle as it stands.
void SrcPanoImage::setCropMode(int mode) {
  m_CropMode.setValue(mode);
  if (mode == 0) setCropRect(vigra::Rect2D(getSize()));
}

// An unsupported projection stores an HFOV of 360, because calcHFOV reports that rather than 0.
void SrcPanoImage::setFocalLength(double focalLength) {
  const double hfov = calcHFOV(getProjection(), focalLength, getCropFactor(), getSize());
  if (hfov != 0.0) setHFOV(hfov);
}

// The conversion takes the new factor from the argument, not from the image. The factor is stored
// even when the conversion has no result and HFOV stays as it was.
void SrcPanoImage::setCropFactorKeepFocalLength(double focalLength, double cropFactor) {
  const double hfov = calcHFOV(getProjection(), focalLength, cropFactor, getSize());
  if (hfov != 0.0) setHFOV(hfov);
  setCropFactor(cropFactor);
}

namespace {

// Element access by code; false when the list is too short for the index (outside the
// contract; the callers refuse it with an error line).
template <class T>
bool elementInRange(const T& value, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < ScriptElements<T>::count(value);
}

// On failure out keeps its old value.
template <class T>
bool readElement(const T& value, int index, double& out) {
  if (!elementInRange(value, index)) return false;
  out = ScriptElements<T>::get(value, static_cast<std::size_t>(index));
  return true;
}

template <class T>
bool writeElement(T& value, int index, double x) {
  if (!elementInRange(value, index)) return false;
  ScriptElements<T>::set(value, static_cast<std::size_t>(index), x);
  return true;
}

}  // namespace

// Expands to one test per coded variable, and the first whose names match decides the result. A
// stored value can itself be 0, so only the log line tells a failed lookup from a real zero.
double SrcPanoImage::getVar(const std::string& name) const {
#define ZERIV_GET_CODED(vname, match, ...)                                          \
  if (isNameOf##vname(name)) {                                                      \
    double result = 0.0;                                                            \
    if (readElement(get##vname(), scriptElementIndex(IVE_##vname, name), result))   \
      return result;                                                                \
    ZERIV_ERROR("variable " << #vname << " has no element for " << name);           \
    return 0.0;                                                                     \
  }
  ZERIV_CODED_IMAGE_VARIABLES(ZERIV_GET_CODED)
#undef ZERIV_GET_CODED
  ZERIV_ERROR("Unknown variable " << name);
  return 0.0;
}

// Changes one element in a copy of the whole value and stores the copy through the setter. The
// other elements survive, and linked images receive the change. A failed write stores nothing.
void SrcPanoImage::setVar(const std::string& name, double var) {
#define ZERIV_SET_CODED(vname, match, ...)                                          \
  if (isNameOf##vname(name)) {                                                      \
    auto value = get##vname();                                                      \
    if (writeElement(value, scriptElementIndex(IVE_##vname, name), var))            \
      set##vname(value);                                                            \
    else                                                                            \
      ZERIV_ERROR("variable " << #vname << " has no element for " << name);         \
    return;                                                                         \
  }
  ZERIV_CODED_IMAGE_VARIABLES(ZERIV_SET_CODED)
#undef ZERIV_SET_CODED
  ZERIV_ERROR("Unknown variable " << name);
}

namespace {

constexpr double kPi = 3.141592653589793;

bool isRectilinear(int projection) { return projection == 0; }

bool isFisheyeLike(int projection) {
  switch (projection) {
    case 1: case 2: case 3: case 4: case 8: case 10: case 20: case 21: return true;
    default: return false;
  }
}

// Width in mm of a sensor with the 35 mm diagonal divided by the crop factor and the image's
// aspect ratio. The caller has checked that the crop factor and both sides are positive.
double sensorWidth(double cropFactor, vigra::Size2D size) {
  // 1872 is 36 * 36 + 24 * 24, the squared 35 mm diagonal. An image of 3000 x 2000 with crop
  // factor 1 gives a width of 36 mm, and with crop factor 1.5 it gives 24 mm; 2000 x 3000 with
  // factor 1 also gives 24 mm.
  const double r = static_cast<double>(size.x) / static_cast<double>(size.y);
  return std::sqrt(1872.0) / cropFactor / std::sqrt(1.0 / (r * r) + 1.0);
}

// Guards the divisions in sensorWidth. A new image has size 0 x 0 and crop factor 0, so its
// conversions give no result until both are set.
bool usableSensor(double cropFactor, vigra::Size2D size) {
  return cropFactor > 0.0 && size.x > 0 && size.y > 0;
}

}  // namespace

double SrcPanoImage::calcHFOV(int projection, double focalLength, double cropFactor,
                              vigra::Size2D size) {
  // The projection is tested first, so an unsupported one gives 360 even when the size or crop
  // factor is unusable.
  if (!isRectilinear(projection) && !isFisheyeLike(projection)) {
    ZERIV_WARN("Focal length calculations only supported with rectilinear and fisheye images");
    return 360.0;
  }
  // Written as a negated comparison so that a NaN focal length is refused too.
  if (!usableSensor(cropFactor, size) || !(focalLength > 0.0)) return 0.0;
  const double w = sensorWidth(cropFactor, size);
  // With a 36 mm width, a rectilinear focal length of 18 mm gives 2 * atan(1), or 90 degrees. The
  // fisheye group uses the linear rule, where 36 mm gives 1 radian, about 57.3 degrees.
  const double radians = isRectilinear(projection) ? 2.0 * std::atan(w / 2.0 / focalLength)
                                                   : w / focalLength;
  return radians * 180.0 / kPi;
}

double SrcPanoImage::calcFocalLength(int projection, double hfov, double cropFactor,
                                     vigra::Size2D size) {
  if (!isRectilinear(projection) && !isFisheyeLike(projection)) {
    ZERIV_WARN("Focal length calculations only supported with rectilinear and fisheye images");
    return 0.0;
  }
  if (!usableSensor(cropFactor, size) || !(hfov > 0.0)) return 0.0;
  const double w = sensorWidth(cropFactor, size);
  const double h = hfov / 180.0 * kPi;
  // Inverts calcHFOV: a 36 mm width at 90 degrees rectilinear gives 18 / tan(45 degrees) = 18 mm.
  return isRectilinear(projection) ? (w / 2.0) / std::tan(h / 2.0) : w / h;
}

double SrcPanoImage::calcFocalLength() const {
  return calcFocalLength(getProjection(), getHFOV(), getCropFactor(), getSize());
}

// Pixel positions count from 0, so the middle of a 4000 pixel width is 1999.5 before the shift is
// added.
DoublePoint SrcPanoImage::getRadialVigCorrCenter() const {
  const vigra::Size2D size = getSize();
  const DoublePoint shift = getRadialVigCorrCenterShift();
  return DoublePoint((size.x - 1) / 2.0 + shift.x, (size.y - 1) / 2.0 + shift.y);
}

// Each step up in exposure value halves the result: 0 gives 1, 1 gives 0.5 and 2 gives 0.25.
double SrcPanoImage::getExposure() const { return 1.0 / std::pow(2.0, getExposureValue()); }

bool SrcPanoImage::isFullHorizontalCircle() const {
  const int p = getProjection();
  // The comparison is exact, so an HFOV of 359.9 does not count as a full circle.
  return (p == 1 || p == 4) && getHFOV() == 360.0;
}

bool SrcPanoImage::isCircularCropProjection() const {
  const int p = getProjection();
  return p == 2 || p == 20;
}

// Left and top edges are inside, right and bottom edges outside. Modes other than 0, 1 and 2
// accept no pixel.
bool SrcPanoImage::isInsideCropArea(int x, int y, bool ignoreMasks) const {
  const int mode = getCropMode();
  const vigra::Rect2D crop = getCropRect();
  if (mode == 0 || mode == 1) {
    if (!(crop.left() <= x && x < crop.right() && crop.top() <= y && y < crop.bottom()))
      return false;
  } else if (mode == 2) {
    const vigra::Size2D size = getSize();
    // The crop circle may reach past the image, so the image bounds are tested separately.
    if (!(0 <= x && x < size.x && 0 <= y && y < size.y)) return false;
    const double cx = crop.left() + (crop.right() - crop.left()) / 2.0;
    const double cy = crop.top() + (crop.bottom() - crop.top()) / 2.0;
    // The circle is the largest that fits around the rectangle's centre. A crop of 100 x 80 from
    // the origin has centre (50, 40) and radius 40; (50, 1) is inside, while (50, 0) lies exactly
    // on the circle and is outside.
    const double radius = std::min((crop.right() - crop.left()) / 2.0,
                                   (crop.bottom() - crop.top()) / 2.0);
    const double dx = x - cx, dy = y - cy;
    if (!(radius * radius > dx * dx + dy * dy)) return false;
  } else {
    return false;
  }
  return ignoreMasks || !isInsideActiveMasks(x, y);
}

NamedVariables SrcPanoImage::toNamedVariables() const {
  NamedVariables vars;
#define ZERIV_BUILD(vname, match, ...) addVariables##vname(m_##vname, vars);
  ZERIV_CODED_IMAGE_VARIABLES(ZERIV_BUILD)
#undef ZERIV_BUILD
  return vars;
}

void SrcPanoImage::addVariablesOf(ImageVariableId id, NamedVariables& vars) const {
  switch (id) {
#define ZERIV_BUILD_CASE(vname, match, ...) \
  case IVE_##vname:                         \
    addVariables##vname(m_##vname, vars);   \
    break;
    ZERIV_CODED_IMAGE_VARIABLES(ZERIV_BUILD_CASE)
#undef ZERIV_BUILD_CASE
    default:
      // Uncoded variables and numbers outside the catalogue end here and add nothing.
      break;
  }
}

bool SrcPanoImage::hasMasks() const { return !getMasks().empty(); }

bool SrcPanoImage::hasPositiveMasks() const {
  for (const ImageMask& mask : getMasks())
    if (mask.isPositive()) return true;
  return false;
}

bool SrcPanoImage::hasActiveMasks() const { return !getActiveMasks().empty(); }

bool SrcPanoImage::isInsideActiveMasks(int x, int y) const {
  // Only the active list counts here; a mask added with addMask alone does not exclude a pixel.
  for (const ImageMask& mask : getActiveMasks())
    if (mask.isInside(static_cast<double>(x), static_cast<double>(y))) return true;
  return false;
}

// getMasks returns a copy, so the extended list must be stored again to take effect. The setter
// passes it to all images linked on Masks.
void SrcPanoImage::addMask(const ImageMask& mask) {
  ImageMaskVector masks = getMasks();
  masks.push_back(mask);
  setMasks(masks);
}

void SrcPanoImage::addActiveMask(const ImageMask& mask) {
  ImageMaskVector masks = getActiveMasks();
  masks.push_back(mask);
  setActiveMasks(masks);
}

void SrcPanoImage::clearActiveMasks() { setActiveMasks(ImageMaskVector()); }

// VigCorrMode is linked along with the coefficients, so both images also share one correction
// mode.
void SrcPanoImage::linkRadialVigCorrCoeffWith(SrcPanoImage& other) {
  linkRadialVigCorrCoeff(other);
  linkVigCorrMode(other);
}

void SrcPanoImage::linkRadialVigCorrCenterShiftWith(SrcPanoImage& other) {
  linkRadialVigCorrCenterShift(other);
  linkVigCorrMode(other);
}

void SrcPanoImage::unlinkEMoRParams() {
  // The base qualifier is required: the plain name would call this method again without end.
  BaseSrcPanoImage::unlinkEMoRParams();
  unlinkResponseType();
}

// VigCorrMode is the companion of both the coefficients and the centre shift, so unlinking either
// one takes this image out of the mode's chain.
void SrcPanoImage::unlinkRadialVigCorrCoeff() {
  BaseSrcPanoImage::unlinkRadialVigCorrCoeff();
  unlinkVigCorrMode();
}

void SrcPanoImage::unlinkRadialVigCorrCenterShift() {
  BaseSrcPanoImage::unlinkRadialVigCorrCenterShift();
  unlinkVigCorrMode();
}

}  // namespace ZerivBase
