#include "algorithms/photometric/EvenBrightness.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/common/SteppedViews.h"

namespace {

using namespace ZerivBase;
using namespace ZerivBase::Photometric;
using stepped_views::Camera;
using stepped_views::View;

struct Estimate {
  BrightnessReport report;
  std::vector<double> eev, red, blue;
  double vb = 0;
};

Estimate run(const std::vector<View>& views, const Camera& camera, const std::vector<double>& start = {},
             std::vector<SamplePicture>* keep = nullptr) {
  StitchPanorama pano;
  stepped_views::placeViews(pano, views, camera);
  std::vector<SamplePicture> pictures = stepped_views::render(pano, views, camera);
  std::vector<const SamplePicture*> pointers;
  for (const auto& p : pictures) pointers.push_back(&p);
  Estimate e;
  e.report = evenBrightness(pano, pointers, start);
  for (unsigned i = 0; i < pano.getImageCount(); ++i) {
    e.eev.push_back(pano.imageAt(i).getExposureValue());
    e.red.push_back(pano.imageAt(i).getWhiteBalanceRed());
    e.blue.push_back(pano.imageAt(i).getWhiteBalanceBlue());
  }
  e.vb = pano.imageAt(0).getRadialVigCorrCoeff()[1];
  EXPECT_DOUBLE_EQ(e.report.outputExposure, pano.outputOptions().outputExposureValue);
  if (keep) *keep = std::move(pictures);
  return e;
}

struct RecoveryCase {
  const char* name;
  std::vector<double> steps;  // Eev per view of the two rows
  double vb;
  double red, blue;  // white balance of the views at odd places
  bool srgb = false;  // the camera's curve sRGB instead of the mean curve
};

class Recovery : public ::testing::TestWithParam<RecoveryCase> {};

// Exposures relative to the reference photo within 0.05 EV on average and 0.1 at worst, the
// falloff within 0.05, and the white balance the camera stepped.
TEST_P(Recovery, FindsTheCameraSteps) {
  const RecoveryCase& c = GetParam();
  std::vector<View> views = stepped_views::twoRows();
  for (std::size_t i = 0; i < views.size(); ++i) {
    views[i].eev = c.steps[i];
    if (i % 2) {
      views[i].red = c.red;
      views[i].blue = c.blue;
    }
  }
  Camera camera;
  camera.vb = c.vb;
  camera.srgb = c.srgb;
  const Estimate e = run(views, camera);
  ASSERT_EQ(e.report.estimated.size(), views.size());
  double sum = 0, worst = 0, mean = 0;
  for (std::size_t i = 0; i < views.size(); ++i) {
    const double off = std::fabs((e.eev[i] - e.eev[0]) - (c.steps[i] - c.steps[0]));
    sum += off;
    worst = std::max(worst, off);
    mean += e.eev[i] / views.size();
    // The reference's balance is held at 1: the others are found relative to it.
    const double red = i % 2 ? c.red : 1.0, blue = i % 2 ? c.blue : 1.0;
    EXPECT_NEAR(e.red[i], red, 0.03 * red) << i;
    EXPECT_NEAR(e.blue[i], blue, 0.03 * blue) << i;
  }
  EXPECT_LE(sum / views.size(), 0.05);
  EXPECT_LE(worst, 0.1);
  EXPECT_NEAR(e.vb, c.vb, 0.05);
  EXPECT_NEAR(e.report.outputExposure, mean, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    SteppedSets, Recovery,
    ::testing::Values(RecoveryCase{"flat", {0, 0, 0, 0, 0, 0, 0, 0}, 0.0, 1.0, 1.0},
                      RecoveryCase{"falloff", {0, 0, 0, 0, 0, 0, 0, 0}, -0.35, 1.0, 1.0},
                      RecoveryCase{"steps", {0, 1.2, -0.8, 0.4, -1.2, 0.6, 1.0, -0.3}, 0.0, 1.0, 1.0},
                      RecoveryCase{"stepsAndFalloff", {0, 1.2, -0.8, 0.4, -1.2, 0.6, 1.0, -0.3}, -0.35, 1.0, 1.0},
                      RecoveryCase{"balance", {0, 0.5, -0.5, 0.2, 0.3, -0.4, 0.1, 0.0}, -0.2, 1.25, 0.8},
                      RecoveryCase{"srgbStepsAndFalloff", {0, 1.2, -0.8, 0.4, -1.2, 0.6, 1.0, -0.3}, -0.35, 1.0, 1.0,
                                   true}),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) { return std::string(info.param.name); });

// Photos shot alike stay alike: no exposure spread, no falloff where the lens has none.
TEST(EvenBrightness, LeavesPhotosShotAlikeAlike) {
  const Estimate e = run(stepped_views::twoRows(), Camera());
  const auto [lo, hi] = std::minmax_element(e.eev.begin(), e.eev.end());
  EXPECT_LE(*hi - *lo, 0.05);
  EXPECT_LE(std::fabs(e.vb), 0.02);
  for (std::size_t i = 0; i < e.red.size(); ++i) {
    EXPECT_NEAR(e.red[i], 1.0, 0.01);
    EXPECT_NEAR(e.blue[i], 1.0, 0.01);
  }
}

// Starting values from the camera: the fit moves photos relative to the reference's start, and
// a photo no other overlaps keeps its own.
TEST(EvenBrightness, StartsFromTheCameraAndKeepsPhotosWithoutSamples) {
  std::vector<View> views = stepped_views::twoRows();
  const std::vector<double> truth = {10.0, 11.0, 9.5, 10.4, 10.2, 10.8, 9.8, 10.0};
  for (std::size_t i = 0; i < views.size(); ++i) views[i].eev = truth[i] - 10.0;
  views.push_back({180.0, 0.0, 0.0});  // behind the others: no overlap
  views.push_back({-15.0, 40.0, 0.0});  // overlaps only clipped sky
  views.back().clipped = true;
  std::vector<double> start = truth;
  start.push_back(7.25);
  start.push_back(12.5);
  // The camera's values a little off, as rounded EXIF values are.
  start[3] += 0.15;
  start[5] -= 0.1;
  const Estimate e = run(views, Camera(), start);
  for (std::size_t i = 0; i < truth.size(); ++i) EXPECT_NEAR(e.eev[i], truth[i], 0.1) << i;
  EXPECT_DOUBLE_EQ(e.eev[8], 7.25);
  EXPECT_DOUBLE_EQ(e.eev[9], 12.5);
  EXPECT_EQ(e.report.keptAtStart, (std::vector<unsigned>{8, 9}));
  double mean = 0;
  for (double v : e.eev) mean += v / e.eev.size();
  EXPECT_NEAR(e.report.outputExposure, mean, 1e-9);
}

// Samples that mislead (a photo's pixels swapped for another scene) never give values outside
// the bounds, nor NaN, nor a falloff that brightens or turns negative in the frame.
TEST(EvenBrightness, StaysWithinBoundsOnMisleadingSamples) {
  std::vector<View> views = stepped_views::twoRows();
  StitchPanorama pano;
  stepped_views::placeViews(pano, views, Camera());
  std::vector<SamplePicture> pictures = stepped_views::render(pano, views, Camera());
  // Photo 2 recorded as a bright gradient, photo 5 as near-black noise.
  for (int y = 0; y < pictures[2].height; ++y)
    for (int x = 0; x < pictures[2].width; ++x)
      for (int c = 0; c < 3; ++c)
        pictures[2].rgb[3 * (y * pictures[2].width + x) + c] = 0.2f + 0.7f * x / pictures[2].width;
  for (std::size_t k = 0; k < pictures[5].rgb.size(); ++k) pictures[5].rgb[k] = (k % 7) / 200.f;
  std::vector<const SamplePicture*> pointers;
  for (const auto& p : pictures) pointers.push_back(&p);
  const BrightnessReport report = evenBrightness(pano, pointers, {});
  for (unsigned i = 0; i < pano.getImageCount(); ++i) {
    const SrcPanoImage& img = pano.imageAt(i);
    EXPECT_TRUE(std::isfinite(img.getExposureValue()));
    EXPECT_LE(std::fabs(img.getExposureValue()), 8.0);
    EXPECT_GE(img.getWhiteBalanceRed(), 0.5);
    EXPECT_LE(img.getWhiteBalanceRed(), 2.0);
    EXPECT_GE(img.getWhiteBalanceBlue(), 0.5);
    EXPECT_LE(img.getWhiteBalanceBlue(), 2.0);
  }
  const std::vector<double> v = pano.imageAt(0).getRadialVigCorrCoeff();
  EXPECT_TRUE(plausibleFalloff({v[0], v[1], v[2], v[3]}, 1.0));
  EXPECT_TRUE(std::find(report.keptAtStart.begin(), report.keptAtStart.end(), 5u) != report.keptAtStart.end());
}

}  // namespace
