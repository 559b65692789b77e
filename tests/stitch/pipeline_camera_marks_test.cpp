// Marks of the camera, not the scene, in rendered views under known orientations: a patch of
// compression blocks over a clear sky, or a date stamp in every photo, that lies at the same
// pixels in photos that do not overlap, which the matcher pairs; those matches must go before
// the optimiser. A tripod bracket, one view at three exposures, agrees at the same pixels
// everywhere and keeps its points. And a snowfield under a clear sky in two rows, whose JPEG
// blocks over the sky lie at the same pixels in every photo of a row.
#include "pipeline_test_support.h"

#include "bench/common/CubeViews.h"
#include "bench/common/DateStamp.h"
#include "bench/common/SetScore.h"
#include "bench/common/SnowField.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/matching/matchFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The date stamp of every photo (bench/common/DateStamp.h): where two photos five apart also
// show it over the same plain ground, their stamps are more alike than any other two, and the
// matcher pairs them.
void drawDateStamp(wxImage& img, int photo) { date_stamp::draw(img, photo); }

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
                                        const std::function<void(std::size_t, wxImage&)>& mark, bool sky,
                                        bool ground = false) {
    const fs::path folder = fs::path(std::getenv("VELMORA_HOME")) / "marks" / name;
    fs::create_directories(folder);
    CubeViews cube(1200);
    EXPECT_TRUE(cube.ok());
    if (sky) cube.setSky(24);
    // Plain ground behind the lower right corners of photos 0 and 5 alone.
    if (ground)
      for (std::size_t i : {0, 5}) cube.addGround(-21, poses[i].yaw + 24, 16);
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

  // The key points of every photo, detected through the job, as the matcher takes them.
  struct Detected {
    int images = 0;
    std::vector<std::string> names;
    std::vector<boost::shared_ptr<zsift::KeyPoint>> keyPoints;
  };
  static void detect(LmqData& project, PreViewPano& job, Detected& out) {
    for (const auto& [path, image] : project.Images()) {
      ASSERT_EQ(stitch_result::kOk, job.DetectFeatures(image, nullptr, 10)) << job.GetFailureReason();
      for (const auto& kp : image->GetKeypoints()) {
        kp->imageIndex = out.images;
        out.keyPoints.push_back(kp);
        out.names.push_back(path.utf8_string());
      }
      ++out.images;
    }
  }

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
    bool sky, ground;
  } cases[] = {
      {"sky blocks", [](std::size_t i, wxImage& v) { if (i == 2 || i == 6) drawSkyBlocks(v); }, true, false},
      {"date stamp", [](std::size_t i, wxImage& v) { drawDateStamp(v, static_cast<int>(i)); }, false, true},
  };
  const std::vector<clear_sky::Pose> poses = ring8();
  // Views 45 degrees apart with a 75 degree field: only neighbours overlap.
  const auto apart = [n = poses.size()](unsigned a, unsigned b) {
    const std::size_t d = a > b ? a - b : b - a;
    return std::min(d, n - d) > 1;
  };
  const auto pointsApart = [&](const ZerivBase::CPVector& points) {
    return static_cast<std::size_t>(std::count_if(points.begin(), points.end(), [&](const ZerivBase::ControlPoint& cp) {
      return apart(cp.image1, cp.image2);
    }));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto project = loadPhotos(write(c.name, poses, c.mark, c.sky, c.ground), kHfov);
    PreViewPano job(project);
    Detected found;
    ASSERT_NO_FATAL_FAILURE(detect(*project, job, found));
    // The fault: without the pictures, the marks join photos that do not overlap.
    ZerivBase::CPVector blind;
    ASSERT_TRUE(matchFeatures(found.names, found.images, found.keyPoints, job.GetDetectionParams(), 20, 40, nullptr, blind));
    ASSERT_GE(pointsApart(blind), 6u);

    LogCapture log;
    ASSERT_EQ(stitch_result::kOk, job.MatchFeatures(nullptr)) << job.GetFailureReason();
    EXPECT_EQ(0u, pointsApart(project->GetControlPoints()));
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
    EXPECT_LE(s.maxError, 0.05);
  }
}

TEST_F(CameraMarks, ATripodBracketKeepsItsPointsAtTheSamePixels) {
  const std::vector<clear_sky::Pose> poses = {{20, 0, 0}, {20, 0, 0}, {20, 0, 0}, {65, 0, 0}};
  const double ev[] = {-2, 0, 2, 0};
  auto project = loadPhotos(write("bracket", poses, [&ev](std::size_t i, wxImage& v) { v = exposed(v, ev[i]); }, false), kHfov);
  PreViewPano job(project);
  Detected found;
  ASSERT_NO_FATAL_FAILURE(detect(*project, job, found));
  MatchSettings seeded;
  seeded.seed = [] { return 7u; };
  ZerivBase::CPVector blind;
  ASSERT_TRUE(matchFeatures(found.names, found.images, found.keyPoints, job.GetDetectionParams(), 20, 40, nullptr, blind, seeded));
  MatchSettings looking = seeded;
  for (const auto& entry : project->Images()) looking.looks.push_back(entry.second->GetDetectionLook());
  ZerivBase::CPVector seen;
  ASSERT_TRUE(matchFeatures(found.names, found.images, found.keyPoints, job.GetDetectionParams(), 20, 40, nullptr, seen, looking));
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

// The matcher's filter is seeded by the clock in a job; here by a few fixed seeds (the sweep
// of ten is the benchmark's).
TEST_F(CameraMarks, SnowUnderAClearSkyPlacesItsPhotosWithoutAWrongPoint) {
  constexpr int kSnowWidth = 520, kSnowHeight = 390;
  constexpr double kSnowHfov = 60;
  const snow_field::Scene scene;
  const std::vector<clear_sky::Pose> poses = snow_field::twoRows();
  struct Case {
    const char* name;
    bool automatic;
    std::size_t leastPlaced;
  } cases[] = {{"one exposure", false, 15}, {"auto-exposure", true, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = fs::path(std::getenv("VELMORA_HOME")) / "snow" / (c.automatic ? "auto" : "flat");
    fs::create_directories(folder);
    const std::vector<double> exposure = snow_field::exposures(scene, poses, c.automatic);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < poses.size(); ++i) {
      wxImage photo = scene.photo(kSnowWidth, kSnowHeight, kSnowHfov, poses[i], exposure[i]);
      photo.SetOption(wxIMAGE_OPTION_QUALITY, 90);
      paths.push_back((folder / ("snow" + std::to_string(100 + i) + ".jpg")).string());
      ASSERT_TRUE(photo.SaveFile(wxString::FromUTF8(paths.back()), wxBITMAP_TYPE_JPEG));
    }
    auto project = loadPhotos(paths, kSnowHfov);
    PreViewPano detecting(project);
    Detected found;
    ASSERT_NO_FATAL_FAILURE(detect(*project, detecting, found));
    const auto wrong = [&](const ZerivBase::CPVector& points) {
      return static_cast<std::size_t>(std::count_if(points.begin(), points.end(), [&](const ZerivBase::ControlPoint& cp) {
        return clear_sky::trueDistance(poses, cp.image1, cp.x1, cp.y1, cp.image2, cp.x2, cp.y2, kSnowWidth,
                                       kSnowHeight, kSnowHfov) > 5;
      }));
    };
    MatchSettings settings;
    settings.seed = [] { return 1u; };
    // The fault: without the pictures, blocks at the same pixels pair photos of the upper row.
    ZerivBase::CPVector blind;
    ASSERT_TRUE(matchFeatures(found.names, found.images, found.keyPoints, detecting.GetDetectionParams(), 20, 40,
                              nullptr, blind, settings));
    ASSERT_GE(wrong(blind), 6u);

    for (const auto& entry : project->Images()) settings.looks.push_back(entry.second->GetDetectionLook());
    for (std::uint32_t seed : {1u, 1766000000u, 1766000017u}) {
      SCOPED_TRACE(seed);
      settings.seed = [seed] { return seed; };
      ZerivBase::CPVector matched;
      ASSERT_TRUE(matchFeatures(found.names, found.images, found.keyPoints, detecting.GetDetectionParams(), 20, 40,
                                nullptr, matched, settings));
      project->SetControlPoints(matched);
      project->autoMatch = false;
      PreViewPano job(project);
      RecordingProgress progress;
      ASSERT_EQ(stitch_result::kOk, job.Optimize(&progress)) << job.GetFailureReason();
      const set_score::Score s = set_score::score(*job.GetPanorama()->GetPanorama(), job.GetImageGroups(), poses,
                                                  kSnowWidth, kSnowHeight, kSnowHfov);
      EXPECT_GE(s.placed.size(), c.leastPlaced);
      EXPECT_EQ(0u, s.wrongPoints);
      EXPECT_LE(s.maxError, 0.1);
    }
  }
}

}  // namespace
