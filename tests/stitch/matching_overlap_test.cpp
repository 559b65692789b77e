// Matching and optimisation of views under known yaws where two views barely overlap: the
// few candidates of that pair are mostly look-alikes, and none of them may become a point.
#include <gtest/gtest.h>
#include <wx/init.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "algorithms/stitchdoc/StitchPanorama.h"
#include "matching_test_support.h"
#include "stitch/matching/matchFeatures.h"

namespace {

using ZerivBase::ControlPoint;

constexpr int kWidth = 800, kHeight = 600;
constexpr double kHfov = 60;
constexpr double kDeg = 3.14159265358979323846 / 180;

// Key points of pinhole views turned by known yaws. Each scene point has a descriptor of its
// own, a little different in every view that sees it; look-alikes are two places far apart
// that the detector describes alike, as repeated windows give.
class YawScene {
 public:
  explicit YawScene(std::vector<double> yaws) : yaws_(std::move(yaws)) {}

  // A scene point at azimuth and elevation (degrees), in every view that sees it, at the
  // detector's quarter pixels.
  void addPoint(double azimuth, double elevation) {
    const std::vector<double> d = descriptor();
    const double f = kWidth / 2.0 / std::tan(kHfov * kDeg / 2);
    const double x = std::cos(elevation * kDeg) * std::sin(azimuth * kDeg);
    const double y = std::sin(elevation * kDeg);
    const double z = std::cos(elevation * kDeg) * std::cos(azimuth * kDeg);
    for (std::size_t i = 0; i < yaws_.size(); ++i) {
      const double t = yaws_[i] * kDeg;
      const double xc = std::cos(t) * x - std::sin(t) * z, zc = std::sin(t) * x + std::cos(t) * z;
      if (zc <= 0) continue;
      const double u = std::round(4 * (f * xc / zc + kWidth / 2.0 - 0.5)) / 4;
      const double v = std::round(4 * (f * y / zc + kHeight / 2.0 - 0.5)) / 4;
      if (u < 0 || v < 0 || u > kWidth - 1 || v > kHeight - 1) continue;
      add(static_cast<int>(i), d, u, v);
    }
  }

  void addLookAlike(int a, double xa, double ya, int b, double xb, double yb) {
    const std::vector<double> d = descriptor();
    add(a, d, xa, ya);
    add(b, d, xb, yb);
  }

  std::vector<ControlPoint> match(std::uint32_t seed) const {
    MatchSettings settings;
    settings.seed = [seed] { return seed; };
    std::vector<ControlPoint> cps;
    EXPECT_TRUE(matchFeatures(names_, static_cast<int>(yaws_.size()), keyPoints_,
                              DetectionParams{}, 20, 40, nullptr, cps, settings));
    return cps;
  }

  std::size_t viewCount() const { return yaws_.size(); }

 private:
  std::vector<double> descriptor() {
    std::vector<double> d(zsift::KeyPoint::kDescriptorLength);
    for (double& v : d) v = uniform_(rng_);
    return d;
  }
  void add(int view, std::vector<double> d, double x, double y) {
    for (double& v : d) v += 0.01 * uniform_(rng_);
    keyPoints_.push_back(matching_test::keyPoint(view, d, x, y));
    names_.push_back("view" + std::to_string(view));
  }

  std::vector<double> yaws_;
  std::vector<boost::shared_ptr<zsift::KeyPoint>> keyPoints_;
  std::vector<std::string> names_;
  std::mt19937 rng_{2024};
  std::uniform_real_distribution<double> uniform_{0.0, 1.0};
};

// The largest control-point distance after the preview's optimisation, in pixels.
double optimisedErrorMax(const std::vector<ControlPoint>& cps, std::size_t views) {
  StitchInput input;
  for (std::size_t i = 0; i < views; ++i) input.fileNames.push_back("view" + std::to_string(i));
  input.cropBlock = {static_cast<double>(kWidth), static_cast<double>(kHeight), 0, 0, 0, 0};
  input.width = kWidth;
  input.height = kHeight;
  input.hfov = static_cast<float>(kHfov);
  input.controlPoints = &cps;
  StitchPanorama pano;
  pano.LoadImagesAndPoints(input);
  pano.Optimize();
  return pano.cpErrorMax;
}

int pointsBetween(const std::vector<ControlPoint>& cps, unsigned a, unsigned b) {
  int n = 0;
  for (const auto& cp : cps)
    n += (cp.image1 == a && cp.image2 == b) || (cp.image1 == b && cp.image2 == a);
  return n;
}

class MatchingOverlap : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_ = std::make_unique<wxInitializer>(); }
  static void TearDownTestSuite() { init_.reset(); }
  static std::unique_ptr<wxInitializer> init_;
};
std::unique_ptr<wxInitializer> MatchingOverlap::init_;

TEST_F(MatchingOverlap, LookAlikesOfABarelyOverlappingPairMakeNoPoint) {
  // Views at 0, 30 and 56 degrees, 60 degrees wide: the outer two share a strip of 4
  // degrees, where a few scene points lie; the look-alikes sit where only one of them looks.
  struct Case {
    int inStrip, lookAlikes;
  } cases[] = {{3, 8}, {4, 8}};
  for (const Case& c : cases) {
    YawScene scene({0, 30, 56});
    std::mt19937 place(7);
    std::uniform_real_distribution<double> azimuth(-28, 84), elevation(-20, 20);
    std::uniform_real_distribution<double> strip(26.3, 29.7);
    for (int k = 0; k < 400; ++k) {
      const double a = azimuth(place);
      if (a < 25 || a > 31) scene.addPoint(a, elevation(place));
    }
    for (int k = 0; k < c.inStrip; ++k) scene.addPoint(strip(place), elevation(place));
    for (int k = 0; k < c.lookAlikes; ++k)
      scene.addLookAlike(0, 30 + (37 * k) % 200, 40 + (131 * k) % 520, 2, 500 + (53 * k) % 280,
                         30 + (211 * k) % 540);
    for (std::uint32_t seed : {1u, 2u, 3u, 1765000000u}) {
      SCOPED_TRACE(std::to_string(c.inStrip) + " in the strip, " + std::to_string(c.lookAlikes) +
                   " look-alikes, seed " + std::to_string(seed));
      const auto cps = scene.match(seed);
      EXPECT_GE(pointsBetween(cps, 0, 1), 20);
      EXPECT_GE(pointsBetween(cps, 1, 2), 20);
      EXPECT_LT(optimisedErrorMax(cps, scene.viewCount()), 3.0);
    }
  }
}

}  // namespace
