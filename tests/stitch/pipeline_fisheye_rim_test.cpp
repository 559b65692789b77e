// Four circular fisheye shots at pitch 0, each a 180-degree circle with the soft dark rim such
// lenses have, stitched at their known poses and saved as a whole sphere: against the scene
// itself at the same size, the rim must leave neither a dark line down the sphere nor dark
// teeth at the poles, where only the rims see.
#include "pipeline_test_support.h"

#include "bench/common/CubeViews.h"
#include "stitch/jobs/ParamStitchPano.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/lens/FisheyeCircleFinder.h"
#include "stitch/lens/ImageTypeCode.h"
#include "tests/kjblend/rgba_file.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846, kDeg = kPi / 180;
constexpr int kFrame = 960;           // square frame, 180 degrees across
constexpr double kRimStart = 476;     // the picture is whole inside this radius
constexpr double kRimEnd = 484;       // black from here on
constexpr int kWidth = 2000, kHeight = 1000;
constexpr double kPoleLeftOut = 2.25;  // degrees that four shots at pitch 0 see only with rims

const CubeViews& scene() {
  static const CubeViews cube(700);
  return cube;
}

double grey(const unsigned char* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

// An equidistant fisheye shot turned by yaw, its rim darkening from kRimStart to kRimEnd.
wxImage fisheyeShot(double yawDeg) {
  wxImage out(kFrame, kFrame, true);
  unsigned char* px = out.GetData();
  const double c = kFrame / 2.0, cy = std::cos(yawDeg * kDeg), sy = std::sin(yawDeg * kDeg);
  for (int y = 0; y < kFrame; ++y)
    for (int x = 0; x < kFrame; ++x, px += 3) {
      const double u = x + 0.5 - c, v = y + 0.5 - c, r = std::hypot(u, v);
      if (r >= kRimEnd) continue;
      const double theta = r / c * (kPi / 2), s = r > 0 ? std::sin(theta) / r : 0;
      const double dx = u * s, dy = v * s, dz = std::cos(theta);
      scene().colour(cy * dx + sy * dz, dy, -sy * dx + cy * dz, px);
      const double gain = r <= kRimStart ? 1 : 0.5 * (1 + std::cos(kPi * (r - kRimStart) / (kRimEnd - kRimStart)));
      for (int k = 0; k < 3; ++k) px[k] = static_cast<unsigned char>(std::lround(px[k] * gain));
    }
  return out;
}

// The scene as an equirectangular sphere of the panorama's size.
std::vector<double> sourceGrey() {
  std::vector<double> g(std::size_t(kWidth) * kHeight);
  unsigned char rgb[3];
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double yaw = ((x + 0.5) / kWidth * 360 - 180) * kDeg, pitch = (90 - (y + 0.5) / kHeight * 180) * kDeg;
      scene().colour(std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch), rgb);
      g[std::size_t(y) * kWidth + x] = grey(rgb);
    }
  return g;
}

struct RimMarks {
  int darkNadirPixels = 0;   // bottom tenth, more than 40 levels darker than the scene
  double darkestColumn = 0;  // mean of scene minus panorama, the worst column
};

RimMarks measure(const rgba_test::RgbaFile& pano, const std::vector<double>& source) {
  std::vector<double> g(source.size(), 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (pano.alpha(x, y)) g[std::size_t(y) * kWidth + x] = grey(&pano.rgb(x, y)[0]);
  const int poleRows = static_cast<int>(std::ceil(kPoleLeftOut / 180 * kHeight));
  const int top = poleRows, bottom = kHeight - poleRows;
  // The stitch may turn the sphere about its axis: the panorama is compared where it fits best.
  int shift = 0;
  double best = 1e300;
  for (int s = 0; s < kWidth; s += 1) {
    double sum = 0;
    for (int y = kHeight / 4; y < 3 * kHeight / 4; y += 25)
      for (int x = 0; x < kWidth; x += 4)
        sum += std::fabs(g[std::size_t(y) * kWidth + (x + s) % kWidth] - source[std::size_t(y) * kWidth + x]);
    if (sum < best) best = sum, shift = s;
  }
  RimMarks m;
  for (int x = 0; x < kWidth; ++x) {
    double darker = 0;
    for (int y = top; y < bottom; ++y) {
      const double d = source[std::size_t(y) * kWidth + x] - g[std::size_t(y) * kWidth + (x + shift) % kWidth];
      darker += d;
      if (y >= kHeight * 9 / 10 && d > 40) ++m.darkNadirPixels;
    }
    m.darkestColumn = std::max(m.darkestColumn, darker / (bottom - top));
  }
  return m;
}

class PipelineFisheyeRim : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }
};

TEST_F(PipelineFisheyeRim, TheSphereShowsTheSceneNotTheRims) {
  ASSERT_TRUE(scene().ok());
  const fs::path folder = fs::path(std::getenv("VELMORA_HOME")) / "fisheye-rim";
  fs::create_directories(folder);
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    paths.push_back((folder / ("shot" + std::to_string(i) + ".png")).string());
    ASSERT_TRUE(fisheyeShot(90.0 * i).SaveFile(wxString::FromUTF8(paths.back()), wxBITMAP_TYPE_PNG));
  }

  // The circle as lens detection finds it on the first shot.
  const wxImage first(wxString::FromUTF8(paths[0]));
  FisheyeCircleFinder finder(first.GetWidth(), first.GetHeight());
  {
    wxLogNull quiet;
    finder.Run(first.GetData(), 24, 180, 180, -1);
  }
  ASSERT_EQ(ImageType::CircularFisheye, finder.type());
  EXPECT_NEAR(kFrame / 2.0, finder.centreX(), 1);
  EXPECT_NEAR(kFrame / 2.0, finder.centreY(), 1);
  EXPECT_LE(finder.radius(), kRimStart) << "the circle must end where the picture does";
  EXPECT_GE(finder.radius(), kRimStart - 4);

  std::ostringstream quiet;
  struct Restore {
    std::streambuf* out;
    ~Restore() { std::cout.rdbuf(out); }
  } restore{std::cout.rdbuf(quiet.rdbuf())};
  auto project = loadPhotos(paths, 180);
  LensSettings lens;
  lens.hfov = lens.vfov = 180;
  lens.imageType = ImageType::CircularFisheye;
  lens.cropBlock = finder.GetCropRecord();
  lens.circleCentreX = finder.centreX(), lens.circleCentreY = finder.centreY();
  lens.circleRadius = finder.radius();
  project->ApplyLensSettingsToAll(lens);
  StitchParam param;
  for (int i = 0; i < 4; ++i) param.positions.push_back({float(90 * i), 0.f, 0.f});
  param.HFOV = 180;
  param.VFOV = 180;
  param.IMAGETYPE = 2;
  param.CROPMODE = 2;
  const double r = finder.radius();
  param.CROPLEFT = int(finder.centreX() - r), param.CROPRIGHT = int(finder.centreX() + r);
  param.CROPTOP = int(finder.centreY() - r), param.CROPBOTTOM = int(finder.centreY() + r);
  ParamStitchPano job(project);
  ASSERT_TRUE(job.SetStitchParam(param)) << job.GetFailureReason();
  ASSERT_EQ(0, job.Run(nullptr, nullptr)) << job.GetFailureReason();
  const std::string out = (folder / "sphere.tif").string();
  SavePano save(project, job.GetPanorama(), wxString::FromUTF8(out), 1, kWidth);
  ASSERT_EQ(0, save.Run(nullptr, nullptr)) << save.GetFailureReason();

  const rgba_test::RgbaFile pano = rgba_test::readRgba(out);
  ASSERT_EQ(kWidth, pano.rgb.width());
  ASSERT_EQ(kHeight, pano.rgb.height());
  const RimMarks m = measure(pano, sourceGrey());
  // With the rims stitched in: 2069 dark pixels and a line at one shot's axis 41 levels darker.
  EXPECT_LE(m.darkNadirPixels, 100);
  EXPECT_LE(m.darkestColumn, 3.0);
}

}  // namespace
