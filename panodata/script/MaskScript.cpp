/*
 * Writes masks as k-lines and reads the polygon text of such a line back into a mask. The writer
 * puts single blanks between the numbers, while the reader takes any run of white space.
 */
#include "panodata/script/MaskScript.h"

#include <cctype>
#include <cmath>
#include <string_view>
#include <vector>

#include "zeriv_utils/numbers.h"

namespace ZerivBase {

void printPolygonLine(const ImageMask& mask, std::ostream& o, unsigned int imageNumber) {
  o << "k i" << imageNumber << " t" << mask.getMaskType() << " p\"";
  bool first = true;
  for (const DoublePoint& p : mask.points()) {
    o << (first ? "" : " ") << p.x << " " << p.y;
    first = false;
  }
  o << "\"\n";
}

void printMaskLines(const SrcPanoImage& image, std::ostream& o, unsigned int imageNumber) {
  for (const ImageMask& mask : image.getMasks()) printPolygonLine(mask, o, imageNumber);
}

bool parsePolygonString(ImageMask& mask, const std::string& text) {
  std::vector<DoublePoint> points;
  std::vector<double> numbers;
  std::string_view rest(text);
  while (true) {
    std::size_t skip = 0;
    while (skip < rest.size() && std::isspace(static_cast<unsigned char>(rest[skip]))) ++skip;
    rest.remove_prefix(skip);
    if (rest.empty()) break;
    double value = 0.0;
    std::size_t consumed = 0;
    // A bad item ends the reading but keeps the pairs before it: "1 2 3 4 x 5" gives the corners
    // (1,2) and (3,4), and the result is false because two corners are no polygon.
    if (!zeriv_utils::parseDoublePrefix(rest, value, consumed) || !std::isfinite(value)) break;
    rest.remove_prefix(consumed);
    numbers.push_back(value);
    if (numbers.size() == 2) {
      points.emplace_back(numbers[0], numbers[1]);
      numbers.clear();
    }
  }
  // The corners are replaced even when the result is false, so a caller that wants the old ones
  // must keep a copy.
  mask.setPoints(points);
  return points.size() > 2;
}

}  // namespace ZerivBase
