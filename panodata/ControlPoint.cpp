#include "panodata/ControlPoint.h"

#include <locale>
#include <sstream>
#include <utility>

namespace ZerivBase {

void ControlPoint::swapEnds() {
  std::swap(image1, image2);
  std::swap(x1, x2);
  std::swap(y1, y2);
}

std::string ControlPoint::keyString() const {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  // Line points (3 and up) and unknown modes have no name: their number keeps lines apart.
  if (mode >= 0 && mode < static_cast<std::int32_t>(controlPointModeNames.size()))
    s << controlPointModeNames[static_cast<std::size_t>(mode)];
  else
    s << mode;
  s << ' ';
  if (image1 > image2)
    s << image2 << ": " << x2 << ',' << y2 << '|' << image1 << ": " << x1 << ',' << y1;
  else
    s << image1 << ": " << x1 << ',' << y1 << '|' << image2 << ": " << x2 << ',' << y2;
  return s.str();
}

}  // namespace ZerivBase
