// Key points of one grey picture, for the matcher.
#pragma once

#include <boost/shared_ptr.hpp>
#include <vector>

#include "stitch/zsift/KeyPoint.h"

class wxImage;
class virProgress;

namespace zsift {

class SiftDetector;

// The image's red channel is taken as the grey value (0..255). Every key point carries
// imageIndex. Reports percent to progress once when given; when the report is refused nothing
// is detected and there are no key points. An image that is not valid gives
// an error line and no key points.
std::vector<boost::shared_ptr<KeyPoint>> detectFeatures(int imageIndex, const wxImage& image,
                                                        int percent, virProgress* progress);

// The same points from the given detector, which keeps its memory for the next photo; no
// progress report.
std::vector<boost::shared_ptr<KeyPoint>> detectFeatures(int imageIndex, const wxImage& image,
                                                        SiftDetector& detector);

}  // namespace zsift
