// A two-row set of a field under a clear sky through detection, matching and the preview's
// optimisation: look-alike matches between upper photos that do not overlap agree with one
// homography each, and only the aligned panorama shows them up.
#include "pipeline_test_support.h"

#include "algorithms/stitchdoc/StitchPanorama.h"
#include "clear_sky_support.h"
#include "stitch/matching/matchFeatures.h"
#include "stitch/steps/DetectFeatures.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <numeric>
#include <string>
#include <vector>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 520, kHeight = 390;
constexpr double kHfov = 60;

struct Photos {
  boost::shared_ptr<LmqData> project;
  std::vector<clear_sky::Pose> truth;
  std::vector<std::string> names;
  std::vector<boost::shared_ptr<zsift::KeyPoint>> keyPoints;
  DetectionParams params;
};

// Where the true orientations put the second end of the point; pixels off.
double trueDistance(const std::vector<clear_sky::Pose>& truth, const ZerivBase::ControlPoint& cp) {
  const double f = kWidth / 2.0 / std::tan(kHfov * clear_sky::kDeg / 2);
  const clear_sky::Matrix a = clear_sky::cameraToWorld(truth[cp.image1]);
  const clear_sky::Matrix b = clear_sky::transposed(clear_sky::cameraToWorld(truth[cp.image2]));
  const clear_sky::Matrix ab = clear_sky::multiply(b, a);
  const double u = cp.x1 + 0.5 - kWidth / 2.0, v = cp.y1 + 0.5 - kHeight / 2.0;
  const double x = ab[0] * u + ab[1] * v + ab[2] * f, y = ab[3] * u + ab[4] * v + ab[5] * f,
               z = ab[6] * u + ab[7] * v + ab[8] * f;
  if (z <= 0) return 1e9;
  return std::hypot(f * x / z + kWidth / 2.0 - 0.5 - cp.x2, f * y / z + kHeight / 2.0 - 0.5 - cp.y2);
}

class PipelineClearSky : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }

  static Photos render(bool exposed) {
    Photos photos;
    photos.truth = clear_sky::twoRows();
    const char* u = std::getenv("CLEAR_SKY_UNIQUE");
    const clear_sky::Field field(u ? std::atof(u) : 0.2);
    const fs::path folder = fs::path(std::getenv("VELMORA_HOME")) / "clear-sky" / (exposed ? "exposed" : "plain");
    fs::create_directories(folder);
    const double steps[] = {0, 0.7, -0.5, 1.2, -0.8, 0.4};
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < photos.truth.size(); ++i) {
      const double exposure = exposed ? std::exp2(steps[i % 6] / 2) * 0.8 : 1.0;
      paths.push_back((folder / ("field" + std::to_string(100 + i) + ".png")).string());
      EXPECT_TRUE(field.photo(kWidth, kHeight, kHfov, photos.truth[i], exposure)
                      .SaveFile(wxString::FromUTF8(paths.back()), wxBITMAP_TYPE_PNG));
    }
    photos.project = loadPhotos(paths, kHfov);
    int n = 0;
    for (const auto& [path, image] : photos.project->Images()) {
      std::string reason;
      EXPECT_EQ(0, DetectImageFeatures(*image, 0, nullptr, photos.params, reason)) << reason;
      for (const auto& kp : image->GetKeypoints()) {
        kp->imageIndex = n;
        photos.keyPoints.push_back(kp);
        photos.names.push_back(path.utf8_string());
      }
      ++n;
    }
    return photos;
  }
};

TEST_F(PipelineClearSky, Experiment) {
  const char* env = std::getenv("CLEAR_SKY_SEEDS");
  const std::uint32_t seeds = env ? std::uint32_t(std::atoi(env)) : 1;
  for (bool exposed : {false, true}) {
    auto t0 = std::chrono::steady_clock::now();
    const Photos photos = render(exposed);
    std::cout << "render+detect " << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() << " s" << std::endl;
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
      MatchSettings settings;
      settings.seed = [seed] { return seed; };
      ZerivBase::CPVector cps;
      ASSERT_TRUE(matchFeatures(photos.names, 20, photos.keyPoints, photos.params, 20, 40, nullptr, cps, settings));
      std::map<std::pair<unsigned, unsigned>, std::pair<int, int>> pairs;
      int wrong = 0;
      for (const auto& cp : cps) {
        const bool bad = trueDistance(photos.truth, cp) > 5;
        wrong += bad;
        auto& p = pairs[{std::min(cp.image1, cp.image2), std::max(cp.image1, cp.image2)}];
        ++p.first;
        p.second += bad;
      }
      std::cout << (exposed ? "exposed" : "plain") << " seed " << seed << ": " << cps.size() << " points, " << wrong
                << " wrong; pairs with wrong:";
      for (const auto& [pair, counts] : pairs)
        if (counts.second) std::cout << " " << pair.first << "-" << pair.second << "(" << counts.second << "/" << counts.first << ")";
      std::cout << "\n";

      if (std::getenv("CLEAR_SKY_MATCH_ONLY")) continue;
      StitchInput input;
      for (const auto& entry : photos.project->Images()) input.fileNames.push_back(entry.first.utf8_string());
      input.cropBlock = {double(kWidth), double(kHeight), 0, 0, 0, 0};
      input.width = kWidth;
      input.height = kHeight;
      input.hfov = float(kHfov);
      input.controlPoints = &cps;
      StitchPanorama pano;
      pano.LoadImagesAndPoints(input);
      t0 = std::chrono::steady_clock::now();
      pano.Optimize();
      std::cout << "  optimise " << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() << " s" << std::endl;
      std::vector<clear_sky::Pose> found;
      for (unsigned i = 0; i < 20; ++i)
        found.push_back({pano.imageAt(i).getYaw(), pano.imageAt(i).getPitch(), pano.imageAt(i).getRoll()});
      const auto errors = clear_sky::rotationErrors(photos.truth, found);
      const double mean = std::accumulate(errors.begin(), errors.end(), 0.0) / errors.size();
      std::cout << "  rotation error mean " << mean << " worst " << *std::max_element(errors.begin(), errors.end())
                << "; residual mean " << pano.cpErrorMean << " max " << pano.cpErrorMax << "\n";
      int droppedWrong = 0, keptWrong = 0;
      for (const auto& cp : pano.droppedPoints) droppedWrong += trueDistance(photos.truth, cp) > 5;
      for (const auto& cp : pano.allControlPoints()) keptWrong += trueDistance(photos.truth, cp) > 5;
      std::cout << "  reruns " << pano.reRuns << " agree " << pano.pointsAgree << " dropped " << pano.droppedPoints.size()
                << " (" << droppedWrong << " wrong), wrong kept " << keptWrong << "\n";
      std::vector<double> res;
      for (const auto& cp : pano.allControlPoints()) res.push_back(cp.error);
      std::sort(res.begin(), res.end());
      if (!res.empty())
        std::cout << "  residual median " << res[res.size() / 2] << " p90 " << res[res.size() * 9 / 10] << "\n";
      // per pair medians of the first run
      std::map<std::pair<unsigned, unsigned>, std::vector<double>> per;
      for (const auto& cp : pano.allControlPoints())
        per[{std::min(cp.image1, cp.image2), std::max(cp.image1, cp.image2)}].push_back(cp.error);
      std::cout << "  pair medians:";
      for (auto& [pair, e] : per) {
        std::sort(e.begin(), e.end());
        const bool bad = pairs[pair].second > 0;
        std::cout << " " << pair.first << "-" << pair.second << (bad ? "*" : "") << ":" << int(e[e.size() / 2]);
      }
      std::cout << "\n";
    }
  }
}

}  // namespace
