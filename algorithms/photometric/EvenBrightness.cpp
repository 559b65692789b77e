/*
 * Turns overlap samples into exposure, white balance, vignetting and response values and stores
 * them in the panorama. evenBrightness first fills a FitSetup from the document, then samples the
 * overlaps once and uses the same samples for up to two fits. The optional first fit, in
 * checkStarts, ignores the given exposures and replaces those in the setup that the pixels
 * contradict. The second fit starts from the corrected setup, and its results go to the photos,
 * the report and the output options, in that order. Without images the document is left untouched.
 */
#include "algorithms/photometric/EvenBrightness.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "panodata/ImageVariableGroup.h"
#include "panodata/PanoramaData.h"
#include "panodata/PanoramaVariable.h"

namespace ZerivBase {
namespace Photometric {

namespace {

// The largest squared radius, over the half diagonal, of a pixel inside the image's crop.
double frameRadius2(const SrcPanoImage& image) {
  const vigra::Size2D size = image.getSize();
  const double hw = size.x / 2.0, hh = size.y / 2.0;
  if (!(hw > 0 && hh > 0)) return 1.0;
  const DoublePoint centre = image.getRadialVigCorrCenter();
  vigra::Rect2D crop = image.getCropRect() & vigra::Rect2D(size);
  // No crop, or one that misses the image altogether, falls back to the full frame.
  if (image.getCropMode() == 0 || crop.isEmpty()) crop = vigra::Rect2D(size);
  double best = 0.0;
  if (image.getCropMode() == 2) {
    const double r = std::min(crop.width(), crop.height()) / 2.0;
    const double dx = crop.left() + crop.width() / 2.0 - centre.x, dy = crop.top() + crop.height() / 2.0 - centre.y;
    // The farthest point of a circle lies on the line through both centres, at their distance plus
    // the circle's radius.
    best = std::pow(std::hypot(dx, dy) + r, 2);
  } else {
    // Right and bottom are exclusive, so the last pixel inside is one less. The farthest pixel of
    // a rectangle is one of its corners, which makes four tests enough.
    for (double x : {static_cast<double>(crop.left()), crop.right() - 1.0})
      for (double y : {static_cast<double>(crop.top()), crop.bottom() - 1.0})
        best = std::max(best, (x - centre.x) * (x - centre.x) + (y - centre.y) * (y - centre.y));
  }
  return best / (hw * hw + hh * hh);
}

double mean(const std::vector<double>& values) {
  double sum = 0.0;
  for (double v : values) sum += v;
  return values.empty() ? 0.0 : sum / values.size();
}

// Takes a copy because nth_element reorders the values.
double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const std::size_t half = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + half, values.end());
  if (values.size() % 2) return values[half];
  // nth_element leaves the smaller values in front of half, so their maximum is the lower of the
  // two middle ones: 9, 1, 4, 2 gives 0.5 * (4 + 2) = 3.
  return 0.5 * (values[half] + *std::max_element(values.begin(), values.begin() + half));
}

// Photos whose starting exposure the pixels contradict: the exposures the overlaps give alone,
// shifted onto the starts by their median difference, are more than kStartTrust EV from the
// start. Their starts become that shifted value.
constexpr double kStartTrust = 1.0;

std::vector<unsigned> checkStarts(const std::vector<OverlapSample>& samples, FitSetup& setup,
                                  const std::vector<double>& given) {
  // This fit starts with default exposures, so the given ones cannot influence the result they are
  // tested against.
  FitSetup pixelsOnly = setup;
  for (PhotoExposure& e : pixelsOnly.start) e = PhotoExposure();
  const FitResult pixels = fitPhotometric(samples, pixelsOnly);
  std::vector<unsigned> seen;
  std::vector<double> offsets;
  for (unsigned i = 0; i < setup.start.size(); ++i)
    if (pixels.estimated[i] && i < given.size() && std::isfinite(given[i])) {
      seen.push_back(i);
      // The fit fixes exposures relative to one another, so a start is judged by its distance from
      // the fitted value, compared with that of the other photos.
      offsets.push_back(given[i] - pixels.photos[i].eev);
    }
  // Of two that disagree, neither can be told the liar.
  std::vector<unsigned> contradicted;
  if (seen.size() < 3) return contradicted;
  // The median keeps one bad start from moving the shift. Offsets of 5.0, 5.1 and 7.0 give 5.1;
  // the third is 1.9 EV off, so that photo's start becomes its fitted value plus 5.1.
  const double shift = median(offsets);
  for (std::size_t k = 0; k < seen.size(); ++k)
    if (std::fabs(offsets[k] - shift) > kStartTrust) {
      contradicted.push_back(seen[k]);
      setup.start[seen[k]].eev = pixels.photos[seen[k]].eev + shift;
    }
  return contradicted;
}

}  // namespace

double exposureValueOf(double exposureTime, double fNumber, double iso) {
  // Written as a negated test so that NaN input is caught along with zero and negative values.
  if (!(exposureTime > 0 && fNumber > 0 && iso > 0)) return std::numeric_limits<double>::quiet_NaN();
  // For example, f/8 at 1/125 s and ISO 100 gives log2(8000), about 12.97; ISO 200 gives one less.
  return std::log2(fNumber * fNumber / exposureTime) - std::log2(iso / 100.0);
}

BrightnessReport evenBrightness(PanoramaData& pano, const std::vector<const SamplePicture*>& pictures,
                                const std::vector<double>& startEev, const BrightnessOptions& choice) {
  BrightnessReport report;
  const unsigned n = pano.getImageCount();
  if (n == 0) return report;
  const UIntSet active = pano.getActiveImageSet();
  const PanoramaOptions& options = pano.outputOptions();

  FitSetup setup;
  setup.start.resize(n);
  setup.lensOf.resize(n);
  const ConstLensStackGroups groups(pano);
  for (unsigned i = 0; i < n; ++i) {
    // A start that is absent or not finite counts as 0, and is not marked as measured further
    // down.
    setup.start[i].eev = i < startEev.size() && std::isfinite(startEev[i]) ? startEev[i] : 0.0;
    setup.lensOf[i] = groups.getLenses().partOfImage(i);
    // The largest radius over the images, inactive ones included.
    setup.frameRadius2 = std::max(setup.frameRadius2, frameRadius2(pano.imageAt(i)));
  }
  setup.reference = options.optimizeReferenceImage;
  // The reference has to be a photo that takes part, so an inactive one gives way to the first
  // active photo.
  if (!active.count(setup.reference) && !active.empty()) setup.reference = *active.begin();
  if (choice.fitResponseFromPairs) setup.responseSpan = 0.0;
  setup.curveMustRise = choice.fitResponseFromPairs;
  setup.huberSigma = options.photometricHuberSigma > 0 ? options.photometricHuberSigma : 2.0 / 255.0;
  // The response curve of image 0 stands for the whole set.
  const SrcPanoImage& first = pano.imageAt(0);
  if (first.getResponseType() == 0) {
    setup.emor = first.getEMoRParams();
  } else if (first.getResponseType() == 2) {
    setup.response.assign(1024, 0.0);
    fillGammaResponse(first.getGamma(), setup.response);
  }

  const std::vector<OverlapSample> samples = sampleOverlaps(pano, pictures);
  report.samples = samples.size();
  std::vector<bool> believed(n, true);
  if (choice.checkStartExposures && !startEev.empty()) {
    // Runs once the setup is complete, as it fits with a copy of it, and before the main fit,
    // which needs the corrected starts.
    report.startNotBelieved = checkStarts(samples, setup, startEev);
    for (unsigned i : report.startNotBelieved) believed[i] = false;
  }
  if (choice.trustStartExposures)
    for (unsigned i = 0; i < n && i < startEev.size(); ++i)
      if (std::isfinite(startEev[i]) && believed[i]) {
        // Sized at the first believed start; with none, startMeasured is left as it was.
        setup.startMeasured.resize(n, false);
        setup.startMeasured[i] = true;
      }
  const FitResult fit = fitPhotometric(samples, setup);
  report.rmsBefore = fit.rmsBefore;
  report.rmsAfter = fit.rmsAfter;

  std::vector<double> agreeing, all;
  for (unsigned i = 0; i < n; ++i) {
    // Each photo has its own exposure; the lens's links of these three are undone.
    pano.unlinkExposureValue(i);
    pano.unlinkWhiteBalanceRed(i);
    pano.unlinkWhiteBalanceBlue(i);
    const PhotoExposure& e = fit.photos[i];
    pano.updateVariable(i, Variable("Eev", e.eev));
    pano.updateVariable(i, Variable("Er", e.whiteBalanceRed));
    pano.updateVariable(i, Variable("Eb", e.whiteBalanceBlue));
    // Inactive photos have received their values above but count neither in the report's lists nor
    // in the output exposure.
    if (!active.count(i)) continue;
    all.push_back(e.eev);
    if (believed[i]) agreeing.push_back(e.eev);
    (fit.estimated[i] ? report.estimated : report.keptAtStart).push_back(i);
  }
  for (unsigned i = 0; i < n; ++i) {
    const unsigned lens = setup.lensOf[i];
    // A lens whose vignetting was not estimated keeps the values its photos already have.
    if (lens >= fit.lenses.size() || !fit.vignettingEstimated[lens]) continue;
    const Vignetting& v = fit.lenses[lens];
    pano.updateVariable(i, Variable("Vb", v[1]));
    pano.updateVariable(i, Variable("Vc", v[2]));
    pano.updateVariable(i, Variable("Vd", v[3]));
    report.vignettingEstimated = true;
    // With several fitted lenses, the report ends up with the one of the last such photo.
    report.vignetting = v;
  }
  static const char* const kResponseCodes[] = {"Ra", "Rb", "Rc", "Rd", "Re"};
  if (fit.responseEstimated) {
    for (unsigned i = 0; i < n; ++i)
      for (std::size_t k = 0; k < fit.emor.size() && k < 5; ++k) pano.updateVariable(i, Variable(kResponseCodes[k], fit.emor[k]));
    report.responseEstimated = true;
    report.emor = fit.emor;
  }
  if (!active.empty()) {
    // Works on a copy, since options is a const reference, and hands the whole set back at the
    // end.
    PanoramaOptions out = options;
    // The panorama keeps the camera's curve: photos alike come out as they went in.
    if (fit.responseEstimated) out.outputResponseParams = fit.emor;
    // If no active photo's start was believed, the median is taken over all active photos, so it
    // is not drawn from an empty list.
    out.outputExposureValue = !choice.checkStartExposures ? mean(all) : median(agreeing.empty() ? all : agreeing);
    report.outputExposure = out.outputExposureValue;
    pano.assignOutputOptions(out);
  }
  return report;
}

}  // namespace Photometric
}  // namespace ZerivBase
