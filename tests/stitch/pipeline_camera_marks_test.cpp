// Marks of the camera, not the scene, in rendered views under known orientations: a patch of
// compression blocks over a clear sky that lies at the same pixels in two photos that do not
// overlap, which the matcher pairs; those matches must go before the optimiser. A tripod bracket, one view at three
// exposures, agrees at the same pixels everywhere and keeps its points.
#include "pipeline_test_support.h"

#include "bench/common/CubeViews.h"
#include "bench/common/SetScore.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/matching/matchFeatures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr double kHfov = 75;

void setPixel(wxImage& img, int x, int y, unsigned char r, unsigned char g, unsigned char b) {
  if (x < 0 || y < 0 || x >= img.GetWidth() || y >= img.GetHeight()) return;
  img.SetRGB(x, y, r, g, b);
}

// Blocks of 8 x 8 pixels a few levels apart, as strong compression leaves over a smooth sky.
void drawSkyBlocks(wxImage& img) {
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> level(-9, 9);
  for (int by = 0; by < 6; ++by)
    for (int bx = 0; bx < 10; ++bx) {
      const int d = level(rng);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          const int px = 360 + bx * 8 + x, py = 16 + by * 8 + y;
          const auto shift = [d](unsigned char v) { return static_cast<unsigned char>(std::clamp(v + d, 0, 255)); };
          setPixel(img, px, py, shift(img.GetRed(px, py)), shift(img.GetGreen(px, py)), shift(img.GetBlue(px, py)));
        }
    }
}

// Light scaled by 2^ev in linear terms, clipped as a sensor clips.
wxImage exposed(const wxImage& img, double ev) {
  wxImage out = img.Copy();
  unsigned char* p = out.GetData();
  for (long k = 0; k < static_cast<long>(kWidth) * kHeight * 3; ++k) {
    const double linear = std::pow(p[k] / 255.0, 2.2) * std::exp2(ev);
    p[k] = static_cast<unsigned char>(std::lround(255 * std::pow(std::min(linear, 1.0), 1 / 2.2)));
  }
  return out;
}

std::vector<clear_sky::Pose> ring8() {
  std::vector<clear_sky::Pose> poses;
  for (int i = 0; i < 8; ++i) poses.push_back({20.0 + 45.0 * i, 0, 0});
  return poses;
}

class CameraMarks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }

  // The views of poses, each changed by mark (photo number, picture), as JPEG at quality 95.
  static std::vector<std::string> write(const std::string& name, const std::vector<clear_sky::Pose>& poses,
                                        const std::function<void(std::size_t, wxImage&)>& mark, bool sky) {
    const fs::path folder = fs::path(std::getenv("VELMORA_HOME")) / "marks" / name;
    fs::create_directories(folder);
    CubeViews cube(1200);
    EXPECT_TRUE(cube.ok());
    if (sky) cube.setSky(14);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < poses.size(); ++i) {
      wxImage view = cube.view(kWidth, kHeight, kHfov, poses[i].yaw, poses[i].pitch, poses[i].roll);
      mark(i, view);
      view.SetOption(wxIMAGE_OPTION_QUALITY, 95);
      paths.push_back((folder / ("view" + std::to_string(10 + i) + ".jpg")).string());
      EXPECT_TRUE(view.SaveFile(wxString::FromUTF8(paths.back()), wxBITMAP_TYPE_JPEG));
    }
    return paths;
  }

  // Detects every photo through the job and matches them with the job's matcher and, for
  // comparison, without the pictures that tell one view from another.
  static std::size_t pointsBetween(const ZerivBase::CPVector& points, unsigned a, unsigned b) {
    return static_cast<std::size_t>(std::count_if(points.begin(), points.end(), [&](const ZerivBase::ControlPoint& cp) {
      return std::min(cp.image1, cp.image2) == std::min(a, b) && std::max(cp.image1, cp.image2) == std::max(a, b);
    }));
  }
};

TEST_F(CameraMarks, MarksAtTheSamePixelsOfViewsApartGoBeforeTheOptimiser) {
  struct Case {
    const char* name;
    std::function<void(std::size_t, wxImage&)> mark;
    bool sky;
    unsigned a, b;  // two photos that do not overlap and carry the same mark
  } cases[] = {
      {"sky blocks", [](std::size_t i, wxImage& v) { if (i == 2 || i == 6) drawSkyBlocks(v); }, true, 2, 6},
  };
  const std::vector<clear_sky::Pose> poses = ring8();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto project = loadPhotos(write(c.name, poses, c.mark, c.sky), kHfov);
    PreViewPano job(project);
    std::vector<std::string> names;
    std::vector<boost::shared_ptr<zsift::KeyPoint>> keyPoints;
    int n = 0;
    for (const auto& [path, image] : project->Images()) {
      ASSERT_EQ(stitch_result::kOk, job.DetectFeatures(image, nullptr, 10)) << job.GetFailureReason();
      for (const auto& kp : image->GetKeypoints()) {
        kp->imageIndex = n;
        keyPoints.push_back(kp);
        names.push_back(path.utf8_string());
      }
      ++n;
    }
    // The fault: without the pictures, the mark joins the two photos.
    ZerivBase::CPVector blind;
    ASSERT_TRUE(matchFeatures(names, n, keyPoints, job.GetDetectionParams(), 20, 40, nullptr, blind));
    ASSERT_GE(pointsBetween(blind, c.a, c.b), 6u);

    LogCapture log;
    ASSERT_EQ(stitch_result::kOk, job.MatchFeatures(nullptr)) << job.GetFailureReason();
    EXPECT_EQ(0u, pointsBetween(project->GetControlPoints(), c.a, c.b));
    EXPECT_TRUE(std::any_of(log.messages.begin(), log.messages.end(), [](const std::string& line) {
      return line.find("camera's marks") != std::string::npos;
    }));
    RecordingProgress progress;
    ASSERT_EQ(stitch_result::kOk, job.Optimize(&progress)) << job.GetFailureReason();
    EXPECT_TRUE(job.GetPanorama()->DroppedControlPoints().empty());
    const set_score::Score s =
        set_score::score(*job.GetPanorama()->GetPanorama(), job.GetImageGroups(), poses, kWidth, kHeight, kHfov);
    EXPECT_EQ(poses.size(), s.placed.size());
    EXPECT_EQ(0u, s.wrongPoints);
    EXPECT_LE(s.maxError, 0.1);
  }
}

TEST_F(CameraMarks, ATripodBracketKeepsItsPointsAtTheSamePixels) {
  const std::vector<clear_sky::Pose> poses = {{20, 0, 0}, {20, 0, 0}, {20, 0, 0}, {65, 0, 0}};
  const double ev[] = {-2, 0, 2, 0};
  auto project = loadPhotos(write("bracket", poses, [&ev](std::size_t i, wxImage& v) { v = exposed(v, ev[i]); }, false), kHfov);
  PreViewPano job(project);
  std::vector<std::string> names;
  std::vector<boost::shared_ptr<zsift::KeyPoint>> keyPoints;
  int n = 0;
  for (const auto& [path, image] : project->Images()) {
    ASSERT_EQ(stitch_result::kOk, job.DetectFeatures(image, nullptr, 10)) << job.GetFailureReason();
    for (const auto& kp : image->GetKeypoints()) {
      kp->imageIndex = n;
      keyPoints.push_back(kp);
      names.push_back(path.utf8_string());
    }
    ++n;
  }
  MatchSettings seeded;
  seeded.seed = [] { return 7u; };
  ZerivBase::CPVector blind;
  ASSERT_TRUE(matchFeatures(names, n, keyPoints, job.GetDetectionParams(), 20, 40, nullptr, blind, seeded));
  MatchSettings looking = seeded;
  for (const auto& entry : project->Images()) looking.looks.push_back(entry.second->GetDetectionLook());
  ZerivBase::CPVector seen;
  ASSERT_TRUE(matchFeatures(names, n, keyPoints, job.GetDetectionParams(), 20, 40, nullptr, seen, looking));
  for (unsigned a = 0; a < 3; ++a)
    for (unsigned b = a + 1; b < 3; ++b) {
      SCOPED_TRACE(std::to_string(a) + "-" + std::to_string(b));
      EXPECT_GE(pointsBetween(blind, a, b), 6u);
      EXPECT_EQ(pointsBetween(blind, a, b), pointsBetween(seen, a, b));
    }
  EXPECT_EQ(blind, seen);

  ASSERT_EQ(stitch_result::kOk, job.MatchFeatures(nullptr)) << job.GetFailureReason();
  RecordingProgress progress;
  ASSERT_EQ(stitch_result::kOk, job.Optimize(&progress)) << job.GetFailureReason();
  const set_score::Score s =
      set_score::score(*job.GetPanorama()->GetPanorama(), job.GetImageGroups(), poses, kWidth, kHeight, kHfov);
  EXPECT_EQ(poses.size(), s.placed.size());
  EXPECT_LE(s.maxError, 0.1);  // the points are those matched without the pictures: as today
}

}  // namespace
