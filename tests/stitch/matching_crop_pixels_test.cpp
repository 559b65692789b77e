// Control points back in the photo's pixels: a photo shrunk for detection, as the detection
// step shrinks it, must give points where the features lie in the photo itself.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "stitch/matching/CropPixels.h"
#include "stitch/zsift/detectFeatures.h"

namespace {

using ZerivBase::ControlPoint;

// Round bright spots at known, uneven positions on a dark ground.
struct Spots {
  static constexpr int kWidth = 1500, kHeight = 1000;
  std::vector<std::pair<double, double>> at;
  wxImage image{kWidth, kHeight, false};

  Spots() {
    for (int row = 0; row < 6; ++row)
      for (int column = 0; column < 8; ++column) at.push_back({90 + column * 180 + 0.37 * row, 90 + row * 165 + 0.21 * column});
    unsigned char* px = image.GetData();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        double v = 30;
        for (const auto& [sx, sy] : at) {
          const double dx = x - sx, dy = y - sy;
          if (std::fabs(dx) < 40 && std::fabs(dy) < 40) v += 200 * std::exp(-(dx * dx + dy * dy) / (2 * 9.0 * 9.0));
        }
        std::fill_n(px + (static_cast<long>(y) * kWidth + x) * 3, 3, static_cast<unsigned char>(std::min(255.0, v)));
      }
  }
};

TEST(CropPixels, PointsOfAShrunkPhotoLieOnItsFeatures) {
  wxInitializer init;
  const Spots spots;
  // As the detection step sizes it: 800 wide, the height rounded down.
  DetectionParams params;
  params.scale = 800.0 / Spots::kWidth;
  params.width = 800;
  params.height = static_cast<int>(Spots::kHeight * params.scale + 0.0001);
  params.cropWidth = Spots::kWidth;
  params.cropHeight = Spots::kHeight;
  const wxImage grey = spots.image.Scale(params.width, params.height, wxIMAGE_QUALITY_HIGH)
                           .ConvertToGreyscale(0.299, 0.587, 0.114);
  std::vector<ControlPoint> points;
  for (const auto& kp : zsift::detectFeatures(0, grey, 0, nullptr)) points.emplace_back(0, kp->x, kp->y, 0, kp->x, kp->y);
  toCropPixels(params, points);

  double dx = 0, dy = 0;
  int near = 0;
  for (const ControlPoint& cp : points) {
    const auto nearest = *std::min_element(spots.at.begin(), spots.at.end(), [&](const auto& a, const auto& b) {
      return std::hypot(cp.x1 - a.first, cp.y1 - a.second) < std::hypot(cp.x1 - b.first, cp.y1 - b.second);
    });
    if (std::hypot(cp.x1 - nearest.first, cp.y1 - nearest.second) > 6) continue;
    dx += cp.x1 - nearest.first;
    dy += cp.y1 - nearest.second;
    ++near;
  }
  ASSERT_GT(near, 40);
  // A shrunk pixel spans almost two of the photo's; its centre is not its corner.
  EXPECT_NEAR(dx / near, 0, 0.2);
  EXPECT_NEAR(dy / near, 0, 0.2);
}

TEST(CropPixels, ScalesEachAxisAndKeepsUnscaledPoints) {
  struct Case {
    DetectionParams params;
    double x, y;  // where detection pixel (10, 20) lands
  };
  DetectionParams same;
  DetectionParams halved;
  halved.scale = 0.5;
  DetectionParams rounded;  // 801 x 601 shrunk to 400 x 300
  rounded.scale = 400.0 / 801;
  rounded.width = 400;
  rounded.height = 300;
  rounded.cropWidth = 801;
  rounded.cropHeight = 601;
  const Case cases[] = {{same, 10, 20}, {halved, 20.5, 40.5}, {rounded, 10.5 * 801 / 400 - 0.5, 20.5 * 601 / 300 - 0.5}};
  for (const Case& c : cases) {
    std::vector<ControlPoint> points{ControlPoint(0, 10, 20, 1, 10, 20)};
    toCropPixels(c.params, points);
    EXPECT_DOUBLE_EQ(points[0].x1, c.x);
    EXPECT_DOUBLE_EQ(points[0].y1, c.y);
    EXPECT_DOUBLE_EQ(points[0].x2, c.x);
    EXPECT_DOUBLE_EQ(points[0].y2, c.y);
  }
}

}  // namespace
