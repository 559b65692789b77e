// The stitch step that evens out brightness once the photos are placed: reads small copies of
// the photos, starts from their EXIF exposure where every photo has one (believed where the
// pixels agree with it within about 1 EV), and lets the fit write exposure, white balance,
// vignetting and the output exposure into the document.
#pragma once

#include <string>
#include <vector>

class LmqData;
class StitchDocument;

// Starting exposure values from the photos' EXIF data in project order; empty unless every
// photo has exposure time, aperture and ISO.
std::vector<double> ExifStartExposures(const LmqData& project);

// Never stops the stitch: a photo without samples keeps its start. Returns the log line.
std::string EvenOutBrightness(const LmqData& project, StitchDocument& document);
