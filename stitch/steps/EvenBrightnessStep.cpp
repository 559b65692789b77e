/*
 * Evens out the brightness of the placed photos and describes the outcome in one line of text.
 * Small sample pictures are read from the document's panorama, starting exposures come from the
 * project's EXIF data, and the fit works on the panorama itself, so its results stay in the
 * document. Image numbers in the fit's report are turned into names by their place in the project,
 * so the document must have been loaded from the same project in the same order.
 */
#include "stitch/steps/EvenBrightnessStep.h"

#include "algorithms/photometric/EvenBrightness.h"
#include "panodata/Panorama.h"
#include "photos/OriginalImage.h"
#include "stitch/LmqData.h"
#include "stitch/steps/SamplePictures.h"
#include "stitch/steps/StitchDocument.h"

#include <exiv2/easyaccess.hpp>
#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using ZerivBase::Photometric::SamplePicture;

// Wide enough for flat areas of sky to hold many samples, small enough to read fast.
constexpr int kSampleWidth = 480;

// A tag that is absent or has no values gives 0 instead of an error; the caller judges the
// exposure value worked out from it. The end test must come first, as an end iterator may not be
// read.
double exifNumber(Exiv2::ExifData::const_iterator it, const Exiv2::ExifData& exif) {
  if (it == exif.end() || it->count() == 0) return 0.0;
  return static_cast<double>(it->toFloat());
}

std::string listOf(const std::vector<unsigned>& images, const std::vector<std::string>& names) {
  std::string text;
  for (unsigned i : images) text += (text.empty() ? "" : ", ") + (i < names.size() ? names[i] : std::to_string(i));
  return text;
}

}  // namespace

std::vector<double> ExifStartExposures(const LmqData& project) {
  std::vector<double> values;
  for (const auto& entry : project.Images()) {
    if (!entry.second) return {};
    // The tag finders return iterators into this very object, and exifNumber compares them with
    // its end, so one named copy has to serve all three lookups.
    const Exiv2::ExifData exif = entry.second->getExifData();
    const double ev = ZerivBase::Photometric::exposureValueOf(exifNumber(Exiv2::exposureTime(exif), exif),
                                                              exifNumber(Exiv2::fNumber(exif), exif),
                                                              exifNumber(Exiv2::isoSpeed(exif), exif));
    // One photo without a usable value empties the whole list. Skipping it instead would shift the
    // later values onto the wrong photos.
    if (!std::isfinite(ev)) return {};
    values.push_back(ev);
  }
  return values;
}

std::string EvenOutBrightness(const LmqData& project, StitchDocument& document) {
  ZerivBase::Panorama* pano = document.GetPanorama();
  if (!pano || pano->getImageCount() == 0) return {};
  const std::vector<SamplePicture> pictures = ReadSamplePictures(*pano, kSampleWidth);
  // The pictures have to outlive the fit, which is given pointers and not copies.
  const std::vector<const SamplePicture*> pointers = PicturePointers(pictures);
  const std::vector<double> start = ExifStartExposures(project);
  const ZerivBase::Photometric::BrightnessReport report = ZerivBase::Photometric::evenBrightness(*pano, pointers, start);

  std::vector<std::string> names;
  for (const auto& entry : project.Images()) names.push_back(entry.first.utf8_string());
  char text[512];
  // The fixed buffer only takes numbers and set phrases, and snprintf cuts what does not fit.
  // Photo names can be of any length, so they are appended to the string further down.
  std::snprintf(text, sizeof text,
                "Brightness evened out from %zu overlap samples (starting from %s): exposure and white balance of "
                "%zu photos, vignetting %s (Vb %.3f, Vc %.3f, Vd %.3f), output exposure %.2f EV; residual %.4f -> %.4f.",
                report.samples, start.empty() ? "0 EV" : "the EXIF exposures", report.estimated.size(),
                report.vignettingEstimated ? "estimated" : "not estimated", report.vignetting[1], report.vignetting[2],
                report.vignetting[3], report.outputExposure, report.rmsBefore, report.rmsAfter);
  std::string line = text;
  // The size test guards the five indexed reads below.
  if (report.responseEstimated && report.emor.size() == 5) {
    std::snprintf(text, sizeof text, " Response curve estimated: Ra %.3f, Rb %.3f, Rc %.3f, Rd %.3f, Re %.3f.",
                  report.emor[0], report.emor[1], report.emor[2], report.emor[3], report.emor[4]);
    line += text;
  } else {
    line += " Response curve kept as it was.";
  }
  if (!report.startNotBelieved.empty())
    line += " EXIF exposure not believed, as the pixels disagree with it by more than 1 EV: " +
            listOf(report.startNotBelieved, names) + ".";
  if (!report.keptAtStart.empty())
    line += " Too few usable overlap samples, kept at the starting values: " + listOf(report.keptAtStart, names) + ".";
  wxLogMessage("%s", wxString::FromUTF8(line));
  return line;
}
