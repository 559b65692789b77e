// A two-row set of a field under a clear sky through detection, matching and the preview's
// optimisation. Upper photos 72 degrees apart do not overlap but see the same horizon, and the
// matcher makes look-alike points between them that agree with one homography each; only the
// aligned panorama shows them up, and without them every photo is placed.
#include "pipeline_test_support.h"

#include "algorithms/stitchdoc/StitchPanorama.h"
#include "bench/common/ClearSky.h"
#include "stitch/matching/matchFeatures.h"
#include "stitch/steps/DetectFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 520, kHeight = 390;
constexpr double kHfov = 60;

// How far from its second end the true orientations put the point's first end, pixels.
double trueDistance(const std::vector<clear_sky::Pose>& truth, const ZerivBase::ControlPoint& cp) {
  return clear_sky::trueDistance(truth, cp.image1, cp.x1, cp.y1, cp.image2, cp.x2, cp.y2, kWidth, kHeight, kHfov);
}

class PipelineClearSky : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }

  // The photos written and detected as the detection step does; their key points numbered by
  // photo for the matcher.
  void detect(bool exposed) {
    const fs::path folder = fs::path(std::getenv("VELMORA_HOME")) / "clear-sky" / (exposed ? "exposed" : "plain");
    fs::create_directories(folder);
    const clear_sky::Field field(0.1);
    const double steps[] = {0, 0.7, -0.5, 1.2, -0.8, 0.4};  // in stops, halved
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < truth.size(); ++i) {
      const double exposure = exposed ? 0.8 * std::exp2(steps[i % 6] / 2) : 1.0;
      paths.push_back((folder / ("field" + std::to_string(100 + i) + ".png")).string());
      ASSERT_TRUE(field.photo(kWidth, kHeight, kHfov, truth[i], exposure)
                      .SaveFile(wxString::FromUTF8(paths.back()), wxBITMAP_TYPE_PNG));
    }
    project = loadPhotos(paths, kHfov);
    int n = 0;
    for (const auto& [path, image] : project->Images()) {
      std::string reason;
      ASSERT_EQ(0, DetectImageFeatures(*image, 0, nullptr, params, reason)) << reason;
      for (const auto& kp : image->GetKeypoints()) {
        kp->imageIndex = n;
        keyPoints.push_back(kp);
        names.push_back(path.utf8_string());
      }
      ++n;
    }
  }

  const std::vector<clear_sky::Pose> truth = clear_sky::twoRows();
  boost::shared_ptr<LmqData> project;
  std::vector<std::string> names;
  std::vector<boost::shared_ptr<zsift::KeyPoint>> keyPoints;
  DetectionParams params;
};

TEST_F(PipelineClearSky, LookAlikesOfPhotosThatDoNotOverlapAreDroppedAndEveryPhotoIsPlaced) {
  struct Case {
    const char* name;
    bool exposed;
    std::uint32_t seed;
  } cases[] = {{"plain", false, 1}, {"auto-exposed", true, 1765000000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keyPoints.clear();
    names.clear();
    ASSERT_NO_FATAL_FAILURE(detect(c.exposed));
    MatchSettings settings;
    settings.seed = [&c] { return c.seed; };
    ZerivBase::CPVector matched;
    ASSERT_TRUE(matchFeatures(names, static_cast<int>(truth.size()), keyPoints, params, 20, 40, nullptr, matched, settings));
    // The set shows the fault: whole pairs of look-alikes.
    const auto wrong = std::count_if(matched.begin(), matched.end(),
                                     [&](const ZerivBase::ControlPoint& cp) { return trueDistance(truth, cp) > 5; });
    ASSERT_GE(wrong, 30);

    StitchInput input;
    for (const auto& entry : project->Images()) input.fileNames.push_back(entry.first.utf8_string());
    input.cropBlock = {double(kWidth), double(kHeight), 0, 0, 0, 0};
    input.width = kWidth;
    input.height = kHeight;
    input.hfov = float(kHfov);
    input.controlPoints = &matched;
    StitchPanorama pano;
    pano.LoadImagesAndPoints(input);
    pano.Optimize();

    EXPECT_TRUE(pano.pointsAgree);
    EXPECT_LE(pano.reRuns, 2);
    EXPECT_EQ(wrong, std::count_if(pano.droppedPoints.begin(), pano.droppedPoints.end(),
                                   [&](const ZerivBase::ControlPoint& cp) { return trueDistance(truth, cp) > 5; }));
    for (const ZerivBase::ControlPoint& cp : pano.allControlPoints()) {
      EXPECT_LE(trueDistance(truth, cp), 5) << cp.image1 << "-" << cp.image2;
      EXPECT_LT(cp.error, 10) << cp.image1 << "-" << cp.image2;
    }
    pano.GroupImagesByPoints();
    EXPECT_EQ(1u, pano.imageGroups.size());
    std::vector<clear_sky::Pose> found;
    for (unsigned i = 0; i < pano.getImageCount(); ++i)
      found.push_back({pano.imageAt(i).getYaw(), pano.imageAt(i).getPitch(), pano.imageAt(i).getRoll()});
    const std::vector<double> errors = clear_sky::rotationErrors(truth, found);
    EXPECT_LE(std::accumulate(errors.begin(), errors.end(), 0.0) / errors.size(), 0.1);
    EXPECT_LE(*std::max_element(errors.begin(), errors.end()), 0.1);
  }
}

}  // namespace
