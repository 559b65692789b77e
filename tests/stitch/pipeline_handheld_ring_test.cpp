// Rings shot by hand through detection, matching and the preview's optimisation: a pupil in
// front of the turning axis with posts a few metres away, and clouds that drift between shots.
// Their loops of pairs do not quite close, though the far scene (or the ground) agrees all
// round; the panorama is judged on the points after the optimiser.
#include "pipeline_test_support.h"

#include "algorithms/stitchdoc/StitchPanorama.h"
#include "bench/common/HandheldRing.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/StitchResult.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 520, kHeight = 390;
constexpr double kHfov = 60;

class PipelineHandheldRing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }

  // The photos written, detected and matched as the pipeline does; the points in the project.
  void shoot(const handheld_ring::Scene& scene, const std::string& name) {
    const fs::path folder = fs::path(std::getenv("VELMORA_HOME")) / "handheld-ring" / name;
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (unsigned i = 0; i < scene.poses().size(); ++i) {
      paths.push_back((folder / ("ring" + std::to_string(100 + i) + ".png")).string());
      ASSERT_TRUE(scene.photo(i, kWidth, kHeight, kHfov).SaveFile(wxString::FromUTF8(paths.back()), wxBITMAP_TYPE_PNG));
    }
    project = loadPhotos(paths, kHfov);
    job = std::make_unique<PreViewPano>(project);
    for (const auto& [path, image] : project->Images())
      ASSERT_EQ(stitch_result::kOk, job->DetectFeatures(image, nullptr, 10)) << job->GetFailureReason();
    ASSERT_EQ(stitch_result::kOk, job->MatchFeatures(nullptr)) << job->GetFailureReason();
  }

  boost::shared_ptr<LmqData> project;
  std::unique_ptr<PreViewPano> job;
};

std::vector<clear_sky::Pose> posesOf(const ZerivBase::Panorama& pano) {
  std::vector<clear_sky::Pose> found;
  for (unsigned i = 0; i < pano.getImageCount(); ++i)
    found.push_back({pano.imageAt(i).getYaw(), pano.imageAt(i).getPitch(), pano.imageAt(i).getRoll()});
  return found;
}

// Made, with the photos the ring cannot place named, and those placed where they were shot.
TEST_F(PipelineHandheldRing, RingsThatDoNotQuiteCloseAreMade) {
  const struct {
    const char* name;
    handheld_ring::Scene scene;
    std::size_t fewestPlaced;
    double poseDegrees;  // how far from the truth a placed photo may be; 0: not measured
  } cases[] = {
      {"parallax", handheld_ring::parallaxRing(), 9, 0.3},
      {"drifting sky", handheld_ring::driftingSky(), 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(shoot(c.scene, c.name));
    RecordingProgress progress;
    LogCapture log;
    ASSERT_EQ(stitch_result::kOk, job->Optimize(&progress)) << job->GetFailureReason();
    const auto groups = job->GetImageGroups();
    const auto largest = std::max_element(groups.begin(), groups.end(),
                                          [](const auto& a, const auto& b) { return a.size() < b.size(); });
    ASSERT_NE(groups.end(), largest);
    EXPECT_GE(largest->size(), c.fewestPlaced);
    const std::size_t n = c.scene.poses().size();
    if (largest->size() < n) {
      ASSERT_FALSE(log.warnings.empty());
      for (unsigned i = 0; i < n; ++i) {
        if (largest->count(i)) continue;
        EXPECT_NE(std::string::npos, log.warnings[0].find("ring" + std::to_string(100 + i) + ".png")) << log.warnings[0];
      }
    }
    if (c.poseDegrees == 0) continue;
    const ZerivBase::Panorama& pano = *job->GetPanorama()->GetPanorama();
    std::vector<clear_sky::Pose> wanted, found;
    for (unsigned i : *largest) {
      wanted.push_back(c.scene.poses()[i]);
      found.push_back(posesOf(pano)[i]);
    }
    for (const double e : clear_sky::rotationErrors(wanted, found)) EXPECT_LT(e, c.poseDegrees);
  }
}

}  // namespace
