// A ring of photos with a date stamp in every photo's corner, stitched at its known poses and
// saved: each stamp lies where the next photo sees the scene, so the seams leave it out and the
// panorama holds hardly more stamp-coloured pixels than the same ring without stamps.
#include "pipeline_test_support.h"

#include "bench/common/CubeViews.h"
#include "bench/common/DateStamp.h"
#include "stitch/jobs/ParamStitchPano.h"
#include "stitch/jobs/SavePano.h"
#include "tests/kjblend/rgba_file.h"
#include <vigra/impex.hxx>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr double kHfov = 75;
const int kPhotos = std::getenv("RING") ? std::atoi(std::getenv("RING")) : 12;

// Near the stamp's orange, as its strokes come out of JPEG and the remap.
bool stampColoured(const vigra::RGBValue<vigra::UInt8>& p) {
  const int r = p.red(), g = p.green(), b = p.blue();
  return r >= 200 && g >= 110 && g <= 215 && b <= 100 && r - b >= 140;
}

class StampSeams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }

  // The eight views, stamped or not, saved 4000 x 2000; the count of stamp-coloured pixels.
  static long stampPixels(bool stamped) {
    const fs::path folder = fs::path(std::getenv("VELMORA_HOME")) / "stamp-seams" / (stamped ? "stamped" : "plain");
    fs::create_directories(folder);
    CubeViews cube(1200);
    EXPECT_TRUE(cube.ok());
    std::vector<std::string> paths;
    StitchParam param;
    for (int i = 0; i < kPhotos; ++i) {
      const double yaw = 20.0 + 360.0 / kPhotos * i;
      wxImage view = cube.view(kWidth, kHeight, kHfov, yaw, 0, 0);
      if (stamped) date_stamp::draw(view, i);
      view.SetOption(wxIMAGE_OPTION_QUALITY, 95);
      paths.push_back((folder / ("view" + std::to_string(10 + i) + ".jpg")).string());
      EXPECT_TRUE(view.SaveFile(wxString::FromUTF8(paths.back()), wxBITMAP_TYPE_JPEG));
      param.positions.push_back({float(yaw), 0.f, 0.f});
    }
    std::ostringstream quiet;  // the remapper's progress lines would bury the test's own
    struct Restore {
      std::streambuf* out;
      ~Restore() { std::cout.rdbuf(out); }
    } restore{std::cout.rdbuf(quiet.rdbuf())};
    auto project = loadPhotos(paths, kHfov);
    param.HFOV = float(kHfov);
    param.VFOV = 180;
    ParamStitchPano job(project);
    EXPECT_TRUE(job.SetStitchParam(param)) << job.GetFailureReason();
    if (job.Run(nullptr, nullptr) != 0) {
      ADD_FAILURE() << job.GetFailureReason();
      return -1;
    }
    const std::string out = (folder / "ring.tif").string();
    SavePano save(project, job.GetPanorama(), wxString::FromUTF8(out), 1, 4000, 2000);
    if (save.Run(nullptr, nullptr) != 0) {
      ADD_FAILURE() << save.GetFailureReason();
      return -1;
    }
    const rgba_test::RgbaFile pano = rgba_test::readRgba(out);
    EXPECT_EQ(4000, pano.rgb.width());
    long count = 0;
    long c2[6] = {0,0,0,0,0,0};
    for (int y = 0; y < pano.rgb.height(); ++y)
      for (int x = 0; x < pano.rgb.width(); ++x) {
        count += pano.alpha(x, y) && stampColoured(pano.rgb(x, y));
        const auto& p = pano.rgb(x, y);
        const int dr = p.red() - 255, dg = p.green() - 168, db = p.blue() - 24;
        const double d = std::sqrt(double(dr * dr + dg * dg + db * db));
        for (int k = 0; k < 6; ++k) c2[k] += pano.alpha(x, y) && d < 20 + 12 * k;
      }
    {
      int minY = 99999, maxY = -1;
      for (int y = 0; y < pano.rgb.height(); ++y)
        for (int x = 0; x < pano.rgb.width(); ++x) {
          const auto& p = pano.rgb(x, y);
          if (std::abs(p.red() - 255) + std::abs(p.green() - 168) + std::abs(p.blue() - 24) < 30) { minY = std::min(minY, y); maxY = std::max(maxY, y); }
        }
      std::cerr << "rows " << minY << ".." << maxY << "\n";
      for (int part = 0; part < 4; ++part) {
      vigra::BRGBImage crop(1000, 250);
      for (int y = 0; y < 250; ++y) for (int x = 0; x < 1000; ++x) crop(x, y) = pano.rgb(part * 1000 + x, std::min(1999, maxY - 200 + y));
      vigra::exportImage(srcImageRange(crop), vigra::ImageExportInfo((std::string("/tmp/i80a/ring") + (stamped ? "s" : "p") + std::to_string(part) + ".png").c_str()));
      }
    }
    for (int k = 0; k < 6; ++k) std::cerr << "within " << 20 + 12 * k << ": " << c2[k] << "\n";
    return count;
  }
};

TEST_F(StampSeams, StampsInTheCornersStayOutOfTheSavedRing) {
  const long plain = stampPixels(false);
  const long stamped = stampPixels(true);
  ASSERT_GE(plain, 0);
  ASSERT_GE(stamped, 0);
  std::cout << "stamp-coloured pixels: " << stamped << " stamped, " << plain << " plain\n";
  EXPECT_LE(stamped, 2 * plain);
}

}  // namespace
