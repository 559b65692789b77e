// One control point: the same scene point seen in two images (or, for a line, in one).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vigra {
class Size2D;
}

namespace ZerivBase {

struct ControlPoint {
  // Mode 0 is a plain point, 1 and 2 points the optimiser moves in x or in y only;
  // 3 and above number the straight line the point lies on.
  static constexpr std::array<const char*, 3> controlPointModeNames = {"x_y", "x", "y"};

  std::uint32_t image1 = 0;
  std::uint32_t image2 = 0;
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
  double error = 0.0;
  std::int32_t mode = 0;
  std::uint8_t autoMatched = 1;  // set by the feature matcher, copied and never read here

  ControlPoint() = default;
  ControlPoint(std::uint32_t img1, double px1, double py1, std::uint32_t img2, double px2, double py2,
               std::int32_t m = 0)
      : image1(img1), image2(img2), x1(px1), y1(py1), x2(px2), y2(py2), mode(m) {}

  void swapEnds();

  // Equal for points that agree in mode and, to 6 significant digits, in both ends,
  // whichever end was entered first.
  std::string keyString() const;

  bool operator==(const ControlPoint& o) const {
    return image1 == o.image1 && image2 == o.image2 && x1 == o.x1 && y1 == o.y1 && x2 == o.x2 &&
           y2 == o.y2 && error == o.error && mode == o.mode && autoMatched == o.autoMatched;
  }
  bool operator!=(const ControlPoint& o) const { return !(*this == o); }
};

using CPVector = std::vector<ControlPoint>;

// Empty when both ends of the point can be positions on their photos (of these sizes; null:
// not known yet): finite numbers, at most one photo size outside it. Else why not, naming the
// coordinate by its script key. Points beyond that are no measurement, and libpano13's
// optimiser, fed one, runs for minutes to no result.
std::string impossibleControlPoint(const ControlPoint& p, const vigra::Size2D* first, const vigra::Size2D* second);

}  // namespace ZerivBase
