// A ring of photos with a date stamp in every photo's corner, stitched at its known poses and
// saved 4000 wide: the next photo sees each corner clean, and the seams go round what the photos
// disagree on, so hardly any stamp is left: no more stamp-coloured pixels than twice those of
// the same ring without the stamps, far fewer than seams midway between the photos keep.
#include "pipeline_test_support.h"

#include "bench/common/CubeViews.h"
#include "bench/common/DateStamp.h"
#include "kjblend/kjblendmain.h"
#include "stitch/jobs/ParamStitchPano.h"
#include "stitch/jobs/SavePano.h"
#include "tests/kjblend/rgba_file.h"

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

constexpr int kWidth = 640, kHeight = 480, kPhotos = 12;
constexpr double kHfov = 75;

// The blender with seams midway between the photos, the rule before seams followed the photos.
int midwayBlend(int flags, const char* output, const char* const* inputs, int count, int jpeg, int start, int end,
                virProgress* progress, int memory, const KjblendOptions* options) {
  KjblendOptions midway = options ? *options : KjblendOptions{};
  midway.nearestFeatureSeams = 1;
  return kjblendmainex(flags, output, inputs, count, jpeg, start, end, progress, memory, &midway);
}
int midwayBlendPlain(int flags, const char* output, const char* const* inputs, int count, int jpeg, int start,
                     int end, virProgress* progress, int memory) {
  return midwayBlend(flags, output, inputs, count, jpeg, start, end, progress, memory, nullptr);
}

// Near the stamp's orange, as its strokes come out of JPEG and the remap.
bool stampColoured(const vigra::RGBValue<vigra::UInt8>& p) {
  const int r = p.red() - date_stamp::kRed, g = p.green() - date_stamp::kGreen, b = p.blue() - date_stamp::kBlue;
  return r * r + g * g + b * b < 20 * 20;
}

class StampSeams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }

  // The ring, stamped or not (the scene's own orange, for a look), saved 4000 x 2000 with seams midway or along the photos'
  // agreement; the count of stamp-coloured pixels.
  static long stampPixels(bool stamped, bool midway) {
    const fs::path folder = fs::path(std::getenv("VELMORA_HOME")) / "stamp-seams" / (stamped ? "stamped" : "plain");
    fs::create_directories(folder);
    std::vector<std::string> paths;
    StitchParam param;
    for (int i = 0; i < kPhotos; ++i) {
      const double yaw = 20.0 + 360.0 / kPhotos * i;
      paths.push_back((folder / ("view" + std::to_string(10 + i) + ".jpg")).string());
      param.positions.push_back({float(yaw), 0.f, 0.f});
      if (fs::exists(paths.back())) continue;
      static const CubeViews cube(1200);
      EXPECT_TRUE(cube.ok());
      wxImage view = cube.view(kWidth, kHeight, kHfov, yaw, 0, 0);
      if (stamped) date_stamp::draw(view, i);
      view.SetOption(wxIMAGE_OPTION_QUALITY, 95);
      EXPECT_TRUE(view.SaveFile(wxString::FromUTF8(paths.back()), wxBITMAP_TYPE_JPEG));
    }
    std::ostringstream quiet;  // the remapper's progress lines would bury the test's own
    struct Restore {
      std::streambuf* out;
      kjblendmain_fn plain;
      kjblendmainex_fn withOptions;
      ~Restore() {
        std::cout.rdbuf(out);
        SetBlendFunction(plain);
        SetBlendWithOptionsFunction(withOptions);
      }
    } restore{std::cout.rdbuf(quiet.rdbuf()), SetBlendFunction(midway ? &midwayBlendPlain : nullptr),
              SetBlendWithOptionsFunction(midway ? &midwayBlend : nullptr)};
    auto project = loadPhotos(paths, kHfov);
    param.HFOV = float(kHfov);
    param.VFOV = 180;
    ParamStitchPano job(project);
    job.SetLeaveOutMarks(false);  // the seams alone
    EXPECT_TRUE(job.SetStitchParam(param)) << job.GetFailureReason();
    if (job.Run(nullptr, nullptr) != 0) {
      ADD_FAILURE() << job.GetFailureReason();
      return -1;
    }
    const std::string out = (folder / (midway ? "midway.tif" : "ring.tif")).string();
    SavePano save(project, job.GetPanorama(), wxString::FromUTF8(out), 1, 4000, 2000);
    if (save.Run(nullptr, nullptr) != 0) {
      ADD_FAILURE() << save.GetFailureReason();
      return -1;
    }
    const rgba_test::RgbaFile pano = rgba_test::readRgba(out);
    EXPECT_EQ(4000, pano.rgb.width());
    long count = 0;
    for (int y = 0; y < pano.rgb.height(); ++y)
      for (int x = 0; x < pano.rgb.width(); ++x) count += pano.alpha(x, y) && stampColoured(pano.rgb(x, y));
    return count;
  }
};

TEST_F(StampSeams, TheSeamsLeaveHardlyAnyOfTheStamps) {
  const long stamped = stampPixels(true, false);
  const long midway = stampPixels(true, true);
  const long plain = stampPixels(false, false);
  ASSERT_GE(stamped, 0);
  ASSERT_GE(midway, 0);
  ASSERT_GE(plain, 0);
  std::cout << "stamp-coloured pixels: " << stamped << ", with midway seams " << midway << ", without stamps "
            << plain << "\n";
  // Seams that slipped between a stamp's digits kept 350, whole digits at the left of most stamps.
  EXPECT_LE(stamped, 2 * plain);
  EXPECT_LT(stamped, midway);
}

}  // namespace
