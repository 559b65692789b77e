/*
 * Builds a libpano13 step list that carries points between a photo and a panorama, and runs it.
 * The public init and builder calls meet in build(), which rescales the lens shift, fills both
 * image descriptions, lets libpano13 write the steps and rejects an unusable field of view. After
 * a trial run it sets steps_, which gates the mapping calls, so a transform must be built before
 * it maps points. Descriptions, parameters and steps live together in storage_ because the steps
 * hold pointers into them.
 */
#include "algorithms/PTools/Transform.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "algorithms/PTools/Pano13Hooks.h"
#include "algorithms/PTools/Pano13Images.h"
#include "zeriv_utils/diagnostics.h"
#include "zeriv_utils/stl_utils.h"

namespace ZerivBase {
namespace PTools {

// Must stay plain data: build() clears it with memset, and the steps keep addresses of its
// members, so it cannot be moved once built.
struct Transform::State {
  Image source;
  Image panorama;
  MakeParams params;
  // A null function ends the list, so it has room for fourteen steps at most; writeGlsl() uses the
  // same bound of 15.
  fDesc stack[15];
};

namespace {

double valueOf(const NamedVariables& vars, const char* name) {
  return zeriv_utils::const_map_get(vars, name).getValue();
}

// Our lens projection numbers to libpano13's image formats.
int pano13SourceFormat(int projection) {
  switch (projection) {
    case 0: return _rectilinear;
    case 1: return _panorama;
    case 2: return _fisheye_circ;
    case 3: return _fisheye_ff;
    case 4: return _equirectangular;
    case 8: return _orthographic;
    case 10: return _stereographic;
    case 20: return _fisheye_ff;  // the fisheye lens model libpano13 knows
    default: return _rectilinear;
  }
}

// The cast relies on the layout checks in the Transform constructor, which hold fDesc and
// Pano13Step to the same size and member offsets.
bool runSteps(const fDesc* stack, double x, double y, double& xs, double& ys) {
  return detail::runPano13Steps(reinterpret_cast<const detail::Pano13Step*>(stack), x, y, xs, ys);
}

// Photo form: the fourteen values the transform reads, from the image itself.
NamedVariables transformVariables(const SrcPanoImage& image) {
  NamedVariables vars;
  auto add = [&vars](const char* name, double value) { vars.insert({name, Variable(name, value)}); };
  const std::vector<double> radial = image.getRadialDistortion();
  add("v", image.getHFOV());
  // A short coefficient list counts as zeros: {0.02} gives a = 0.02, b = 0 and c = 0.
  add("a", radial.size() > 0 ? radial[0] : 0.0);
  add("b", radial.size() > 1 ? radial[1] : 0.0);
  add("c", radial.size() > 2 ? radial[2] : 0.0);
  add("d", image.getRadialDistortionCenterShift().x);
  add("e", image.getRadialDistortionCenterShift().y);
  add("g", image.getShear().x);
  add("t", image.getShear().y);
  add("r", image.getRoll());
  add("p", image.getPitch());
  add("y", image.getYaw());
  add("TrX", image.getX());
  add("TrY", image.getY());
  add("TrZ", image.getZ());
  return vars;
}

}  // namespace

void fillPano13CorrectionPrefs(cPrefs& prefs, const NamedVariables& vars) {
  SetCorrectDefaults(&prefs);
  const double a = valueOf(vars, "a");
  const double b = valueOf(vars, "b");
  const double c = valueOf(vars, "c");
  if (a != 0.0 || b != 0.0 || c != 0.0) {  // NaN counts as set
    prefs.radial = 1;
    for (auto& channel : prefs.radial_params) {
      // The constant term makes the four coefficients sum to 1, so a point at normalised radius 1
      // keeps its place: a = 0.01, b = -0.02, c = 0.03 gives 0.98, and 0.98 + 0.03 - 0.02 + 0.01 =
      // 1.
      channel[0] = 1.0 - (a + b + c);
      channel[1] = c;
      channel[2] = b;
      channel[3] = a;
    }
  }
  const double e = valueOf(vars, "e");
  if (e != 0.0) {
    prefs.vertical = 1;
    for (double& v : prefs.vertical_params) v = e;
  }
  const double d = valueOf(vars, "d");
  if (d != 0.0) {
    prefs.horizontal = 1;
    for (double& h : prefs.horizontal_params) h = d;
  }
  prefs.trans_x = valueOf(vars, "TrX");
  prefs.trans_y = valueOf(vars, "TrY");
  prefs.trans_z = valueOf(vars, "TrZ");
  prefs.trans = (prefs.trans_x != 0.0 || prefs.trans_y != 0.0 || prefs.trans_z != 0.0) ? 1 : 0;
  const double g = valueOf(vars, "g");
  const double t = valueOf(vars, "t");
  if (g != 0.0 || t != 0.0) {
    prefs.shear = 1;
    prefs.shear_x = g;
    prefs.shear_y = t;
  }
  prefs.resize = 0;
  prefs.luminance = 0;
  prefs.cutFrame = 0;
  prefs.fourier = 0;
  // Comes last because libpano13 derives the largest usable radius from the radial coefficients
  // set above.
  SetCorrectionRadius(&prefs);
}

void fillPano13SourceImage(Image& image, int width, int height, const NamedVariables& vars, int projection,
                           bool fillCorrection) {
  SetImageDefaults(&image);
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  image.bytesPerLine = image.width * 3;
  image.bitsPerPixel = 24;
  // Widening before the product keeps large photos from wrapping at 32 bits: 40000 x 40000 x 3 is
  // 4.8e9, above the 32-bit limit of about 4.29e9.
  image.dataSize = static_cast<size_t>(image.width) * image.height * 3;
  image.data = nullptr;
  image.dataformat = _RGB;
  image.format = pano13SourceFormat(projection);
  image.hfov = valueOf(vars, "v");
  // The rotation step wraps its shift by adding whole turns until it fits: a yaw of 1e30 (or
  // an infinite one) would never fit. The same yaw within one turn gives the same rotation.
  const double yaw = valueOf(vars, "y");
  // The remainder lies between -180 and 180: 725 becomes 5. Yaws already within one turn pass
  // unchanged, and an infinite one becomes NaN.
  image.yaw = std::fabs(yaw) <= 360.0 ? yaw : std::remainder(yaw, 360.0);
  image.pitch = valueOf(vars, "p");
  image.roll = valueOf(vars, "r");
  if (fillCorrection) fillPano13CorrectionPrefs(image.cP, vars);
  image.name[0] = '\0';
  image.selection.top = 0;
  image.selection.bottom = height;
  image.selection.left = 0;
  image.selection.right = width;
}

void fillPano13PanoramaImage(Image& image, int width, int height, int projection,
                             const std::vector<double>& projectionParameters, double hfov) {
  SetImageDefaults(&image);
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  image.bytesPerLine = image.width * 3;
  image.bitsPerPixel = 24;
  image.dataSize = static_cast<size_t>(image.width) * image.height * 3;
  image.data = nullptr;
  pano_projection_features features;
  std::memset(&features, 0, sizeof features);
  if (panoProjectionFeaturesQuery(projection, &features)) {
    image.format = features.internalFormat;
    image.formatParamCount = features.numberOfParameters;
  } else {
    // With a count of 0 the loop below reads nothing from features, which the failed query may not
    // have filled.
    image.format = _equirectangular;
    image.formatParamCount = 0;
  }
  // Both bounds matter: the count comes from the projection, the array size from libpano13. A
  // projection with two parameters and one value in the options takes that value first and its own
  // default second.
  for (int i = 0; i < image.formatParamCount && i < PANO_PROJECTION_MAX_PARMS; ++i) {
    // Parameters the options do not hold take the projection's default.
    image.formatParam[i] = static_cast<std::size_t>(i) < projectionParameters.size()
                               ? projectionParameters[static_cast<std::size_t>(i)]
                               : features.parm[i].defValue;
  }
  image.hfov = hfov;
}

Transform::Transform() {
  // The header reserves raw bytes so that it needs no libpano13 headers; a State larger than that
  // would overrun storage_, hence a compile-time check.
  static_assert(sizeof(State) <= stateSize, "grow Transform::stateSize for this libpano13");
  static_assert(alignof(State) <= 16, "Transform storage is not aligned enough");
  static_assert(sizeof(fDesc) == sizeof(detail::Pano13Step) && offsetof(fDesc, func) == offsetof(detail::Pano13Step, func) &&
                    offsetof(fDesc, param) == offsetof(detail::Pano13Step, param),
                "detail::Pano13Step must match libpano13's fDesc");
  new (storage_) State();  // zeroed: null pixel data, empty step list
}

// launder is needed because the State was created by placement new in a byte array; the mutable
// storage lets const callers obtain a writable reference.
Transform::State& Transform::state() const { return *std::launder(reinterpret_cast<State*>(storage_)); }

const void* Transform::pano13Stack() const { return state().stack; }

void Transform::initPanoToImage(const SrcPanoImage& image, const PanoramaOptions& options) {
  // The same size serves as source and reference, so the scale in build() is 1 and the lens shift
  // stays as it is.
  const vigra::Diff2D size = image.getSize();
  buildPanoToImageStack(size, transformVariables(image), image.getProjection(),
                        vigra::Diff2D(static_cast<int>(options.width), static_cast<int>(options.height)),
                        options.projection, options.projectionParameters, options.hfov, size);
}

void Transform::initImageToPano(const SrcPanoImage& image, const PanoramaOptions& options) {
  const vigra::Diff2D size = image.getSize();
  buildImageToPanoStack(size, transformVariables(image), image.getProjection(),
                        vigra::Diff2D(static_cast<int>(options.width), static_cast<int>(options.height)),
                        options.projection, options.projectionParameters, options.hfov, size);
}

// vars comes by value because build() rescales d and e in it; the caller's table stays untouched.
void Transform::buildPanoToImageStack(vigra::Diff2D srcSize, NamedVariables vars, int srcProjection,
                                      vigra::Diff2D panoSize, int panoProjection,
                                      const std::vector<double>& panoProjectionParameters, double panoHfov,
                                      vigra::Diff2D referenceSize) {
  build(Direction::PanoToImage, srcSize, vars, srcProjection, panoSize, panoProjection, panoProjectionParameters,
        panoHfov, referenceSize);
}

void Transform::buildImageToPanoStack(vigra::Diff2D srcSize, NamedVariables vars, int srcProjection,
                                      vigra::Diff2D panoSize, int panoProjection,
                                      const std::vector<double>& panoProjectionParameters, double panoHfov,
                                      vigra::Diff2D referenceSize) {
  build(Direction::ImageToPano, srcSize, vars, srcProjection, panoSize, panoProjection, panoProjectionParameters,
        panoHfov, referenceSize);
}

void Transform::build(Direction direction, vigra::Diff2D srcSize, NamedVariables& vars, int srcProjection,
                      vigra::Diff2D panoSize, int panoProjection,
                      const std::vector<double>& panoProjectionParameters, double panoHfov,
                      vigra::Diff2D referenceSize) {
  installPano13Hooks();
  // Cleared first so that a rebuild that throws or is rejected leaves the transform mapping
  // nothing instead of using old steps.
  steps_ = nullptr;
  const bool toImage = direction == Direction::PanoToImage;
  const vigra::Diff2D in = toImage ? panoSize : srcSize;
  const vigra::Diff2D out = toImage ? srcSize : panoSize;
  inputHalfWidth_ = in.x * 0.5;
  inputHalfHeight_ = in.y * 0.5;
  outputHalfWidth_ = out.x * 0.5;
  outputHalfHeight_ = out.y * 0.5;

  // The lens centre shift is in pixels of the photo: it follows a resized copy.
  if (referenceSize.x != 0 && referenceSize.y != 0) {
    // A shift of 20 pixels on a photo 4000 wide becomes 5 on a copy 1000 wide; x and y scale
    // separately.
    Variable& d = zeriv_utils::map_get(vars, "d");
    Variable& e = zeriv_utils::map_get(vars, "e");
    d.setValue(d.getValue() * (static_cast<double>(srcSize.x) / referenceSize.x));
    e.setValue(e.getValue() * (static_cast<double>(srcSize.y) / referenceSize.y));
  }

  State& s = state();
  // Removes leftovers of an earlier build before libpano13's defaults and steps are written.
  std::memset(&s, 0, sizeof s);
  fillPano13Images(srcSize, vars, srcProjection, panoSize, panoProjection, panoProjectionParameters, panoHfov);
  // SetMakeParams writes the steps from panorama to photo and SetInvMakeParams those of the
  // opposite direction; the final 0 selects the first colour channel, whose corrections equal the
  // others.
  if (toImage)
    SetMakeParams(s.stack, &s.params, &s.source, &s.panorama, 0);
  else
    SetInvMakeParams(s.stack, &s.params, &s.source, &s.panorama, 0);

  // A field of view the projection cannot show (a rectilinear view of 180 degrees or more)
  // gives libpano13 a distance or scale of zero, below zero or infinite, and its rotation step
  // then never returns. Such a transform maps nothing.
  const bool usable = std::isfinite(s.params.distance) && s.params.distance > 0 &&
                      std::isfinite(s.params.scale[0]) && s.params.scale[0] > 0 &&
                      std::isfinite(s.params.scale[1]) && s.params.scale[1] > 0;
  // steps_ is still null here, so mapPoint() and mapImageCoordinate() return false without running
  // a step.
  if (!usable) {
    ZERIV_ERROR("the field of view does not fit the projection (image: projection " << srcProjection << ", "
                << s.source.hfov << " degrees; panorama: projection " << panoProjection << ", " << panoHfov
                << " degrees); no point will be mapped");
    return;
  }

  // Some steps (Albers equal-area conic) store precomputed values in the panorama description
  // on their first call; make that call here, before threads share the transform. A point
  // exactly on the axis can stop early (0 / 0 in a step), so try a few near the centre.
  const DoublePoint probes[] = {{0.0, 0.0}, {0.5, 0.25}, {-0.75, 0.5}, {1.5, -1.25}};
  // The mapped values are dropped; the calls matter for what the steps store. If no probe
  // succeeds, the transform is still enabled.
  for (const DoublePoint& probe : probes) {
    double x = 0.0;
    double y = 0.0;
    if (runSteps(s.stack, probe.x, probe.y, x, y)) break;
  }
  steps_ = reinterpret_cast<const detail::Pano13Step*>(s.stack);
}

void Transform::fillPano13Images(vigra::Diff2D srcSize, const NamedVariables& vars, int srcProjection,
                                 vigra::Diff2D panoSize, int panoProjection,
                                 const std::vector<double>& panoProjectionParameters, double panoHfov) {
  State& s = state();
  fillPano13SourceImage(s.source, srcSize.x, srcSize.y, vars, srcProjection, true);
  fillPano13PanoramaImage(s.panorama, panoSize.x, panoSize.y, panoProjection, panoProjectionParameters, panoHfov);
}

bool Transform::mapPoint(DoublePoint& out, const DoublePoint& in) const {
  if (steps_ == nullptr) {
    out = in;
    return false;
  }
  double x = 0.0;
  double y = 0.0;
  const bool ok = runSteps(state().stack, in.x, in.y, x, y);
  // On failure this holds the values left when the steps stopped, so callers must check the result
  // first.
  out = DoublePoint(x, y);
  return ok;
}

}  // namespace PTools
}  // namespace ZerivBase
