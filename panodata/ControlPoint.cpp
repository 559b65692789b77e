/*
 * Normalises and checks control points. The key puts the end with the lower image number first, so
 * that a point and its swapped twin compare equal as text, while the plausibility check walks all
 * four coordinates and reports the first bad one.
 */
#include "panodata/ControlPoint.h"

#include <vigra/diff2d.hxx>

#include <cmath>
#include <locale>
#include <sstream>
#include <utility>

namespace ZerivBase {

// Mode and error belong to the pair and stay.
void ControlPoint::swapEnds() {
  std::swap(image1, image2);
  std::swap(x1, x2);
  std::swap(y1, y2);
}

std::string ControlPoint::keyString() const {
  std::ostringstream s;
  // A locale with a decimal comma would blur the commas between coordinates.
  s.imbue(std::locale::classic());
  // Line points (3 and up) and unknown modes have no name: their number keeps lines apart.
  if (mode >= 0 && mode < static_cast<std::int32_t>(controlPointModeNames.size()))
    s << controlPointModeNames[static_cast<std::size_t>(mode)];
  else
    s << mode;
  s << ' ';
  // A point from image 3 at 10,20 to image 1 at 5,6 in mode 0 gives "x_y 1: 5,6|3: 10,20".
  if (image1 > image2)
    s << image2 << ": " << x2 << ',' << y2 << '|' << image1 << ": " << x1 << ',' << y1;
  else
    s << image1 << ": " << x1 << ',' << y1 << '|' << image2 << ": " << x2 << ',' << y2;
  return s.str();
}

std::string impossibleControlPoint(const ControlPoint& p, const vigra::Size2D* first, const vigra::Size2D* second) {
  const struct {
    const char* key;
    double value;
    const vigra::Size2D* photo;
    bool across;
  } coordinates[] = {{"x", p.x1, first, true}, {"y", p.y1, first, false}, {"X", p.x2, second, true},
                     {"Y", p.y2, second, false}};
  std::ostringstream why;
  why.imbue(std::locale::classic());
  for (const auto& c : coordinates) {
    // Comes before the photo test, so it also applies when the size is unknown; a NaN would pass
    // the range comparisons below.
    if (!std::isfinite(c.value)) {
      why << "its coordinate " << c.key << " is " << c.value << ", not a number of pixels";
      return why.str();
    }
    if (!c.photo) continue;
    const double size = c.across ? c.photo->width() : c.photo->height();
    // For a photo 4000 wide, x may run from -4000 to 8000, both included.
    if (c.value < -size || c.value > 2.0 * size) {
      why << "its coordinate " << c.key << " is " << c.value << ", far outside its photo of " << c.photo->width()
          << " x " << c.photo->height() << " pixels";
      return why.str();
    }
  }
  return {};
}

}  // namespace ZerivBase
