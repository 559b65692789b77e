#include "algorithms/photometric/EvenBrightness.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/common/FlatTwin.h"
#include "bench/common/SteppedViews.h"
#include "bench/common/UnseenCurves.h"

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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// Found minus shot exposures, each about its own mean: the mean and the largest difference.
std::pair<double, double> exposureError(const std::vector<double>& found, const std::vector<View>& views) {
  double f = 0, t = 0;
  for (std::size_t i = 0; i < views.size(); ++i) {
    f += found[i] / views.size();
    t += views[i].eev / views.size();
  }
  double sum = 0, worst = 0;
  for (std::size_t i = 0; i < views.size(); ++i) {
    const double off = std::fabs((found[i] - f) - (views[i].eev - t));
    sum += off / views.size();
    worst = std::max(worst, off);
  }
  return {sum, worst};
}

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
  double sum = 0, worst = 0;
  for (std::size_t i = 0; i < views.size(); ++i) {
    const double off = std::fabs((e.eev[i] - e.eev[0]) - (c.steps[i] - c.steps[0]));
    sum += off;
    worst = std::max(worst, off);
    // The reference's balance is held at 1: the others are found relative to it.
    const double red = i % 2 ? c.red : 1.0, blue = i % 2 ? c.blue : 1.0;
    EXPECT_NEAR(e.red[i], red, 0.03 * red) << i;
    EXPECT_NEAR(e.blue[i], blue, 0.03 * blue) << i;
  }
  EXPECT_LE(sum / views.size(), 0.05);
  EXPECT_LE(worst, 0.1);
  EXPECT_NEAR(e.vb, c.vb, 0.05);
  EXPECT_NEAR(e.report.outputExposure, median(e.eev), 1e-9);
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
  EXPECT_TRUE(e.report.startNotBelieved.empty());
  EXPECT_NEAR(e.report.outputExposure, median(e.eev), 1e-9);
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

class UnseenCurve : public ::testing::TestWithParam<std::size_t> {};

// Auto-exposure sets shot through curves the fit does not start from. From the pixels alone the
// exposures come within 0.1 EV on average (but through a deep toe) and the panorama within 4 %
// of its flat twin, whatever the curve; with the
// camera's exposures beside them (rounded to thirds, as cameras record them), the trade of the
// curve's shape against the exposures is settled too: 0.05 EV, the falloff within 0.05.
TEST_P(UnseenCurve, ComesOutEven) {
  unseen_curves::Set set = unseen_curves::sets()[GetParam()];
  StitchPanorama shot;
  unseen_curves::expose(set, shot);
  const std::vector<SamplePicture> pictures = stepped_views::render(shot, set.views, set.camera);
  std::vector<const SamplePicture*> pointers;
  for (const auto& p : pictures) pointers.push_back(&p);
  for (bool exif : {false, true}) {
    SCOPED_TRACE(exif ? "with EXIF" : "pixels alone");
    StitchPanorama pano;
    stepped_views::placeViews(pano, set.views, set.camera);
    std::vector<double> start;
    if (exif)
      for (const View& v : set.views) start.push_back(std::round(3 * (9 + v.eev)) / 3);
    const BrightnessReport report = evenBrightness(pano, pointers, start);
    ASSERT_EQ(report.estimated.size(), set.views.size());
    EXPECT_TRUE(report.startNotBelieved.empty());
    std::vector<double> eev;
    for (unsigned i = 0; i < pano.getImageCount(); ++i) eev.push_back(pano.imageAt(i).getExposureValue());
    const auto [mean, worst] = exposureError(eev, set.views);
    const double vb = pano.imageAt(0).getRadialVigCorrCoeff()[1];
    if (exif) {
      EXPECT_LE(mean, 0.05);
      EXPECT_LE(worst, 0.1);
      EXPECT_NEAR(vb, set.camera.vb, 0.05);
      continue;
    }
    EXPECT_LE(mean, set.pixelsOnlyEv);
    const unseen_curves::Set flat = unseen_curves::flatTwin(set);
    StitchPanorama flatPano;
    stepped_views::placeViews(flatPano, flat.views, flat.camera);
    const double spread = flat_twin::spread(flat_twin::compose(pano, pictures, 480),
                                            flat_twin::compose(flatPano, stepped_views::render(flatPano, flat.views, flat.camera), 480));
    EXPECT_LE(spread, 0.04);
  }
}

INSTANTIATE_TEST_SUITE_P(Curves, UnseenCurve, ::testing::Range<std::size_t>(0, unseen_curves::sets().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return unseen_curves::sets()[info.param].name;
                         });

struct ExifCase {
  const char* name;
  std::vector<std::pair<unsigned, double>> lies;  // photo, the exposure value its EXIF gives
  std::vector<unsigned> disbelieved;
};

class LyingExif : public ::testing::TestWithParam<ExifCase> {};

// EXIF exposures the pixels contradict by more than 1 EV are not believed: the photo takes the
// value its overlaps give, on the scale of the photos that agree, and the output exposure is the
// median of those. Values a little off, as rounding leaves them, are believed.
TEST_P(LyingExif, IsNotBelieved) {
  const ExifCase& c = GetParam();
  std::vector<View> views = stepped_views::twoRows();
  const double steps[] = {0, 0.8, -0.6, 0.3, -0.4, 0.5, 0.9, -0.2};
  std::vector<double> truth, start;
  for (std::size_t i = 0; i < views.size(); ++i) {
    views[i].eev = steps[i];
    truth.push_back(11 + steps[i]);
    start.push_back(std::round(3 * truth.back()) / 3);
  }
  for (const auto& [photo, ev] : c.lies) start[photo] = ev;
  Camera camera;
  camera.vb = -0.3;
  const Estimate e = run(views, camera, start);
  EXPECT_EQ(e.report.startNotBelieved, c.disbelieved);
  for (std::size_t i = 0; i < views.size(); ++i) EXPECT_NEAR(e.eev[i], truth[i], 0.12) << i;
  std::vector<double> agreeing;
  for (std::size_t i = 0; i < views.size(); ++i)
    if (std::find(c.disbelieved.begin(), c.disbelieved.end(), i) == c.disbelieved.end()) agreeing.push_back(truth[i]);
  EXPECT_NEAR(e.report.outputExposure, median(agreeing), 0.05);
  EXPECT_NEAR(e.vb, camera.vb, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, LyingExif,
    ::testing::Values(ExifCase{"rounded", {}, {}},
                      ExifCase{"billionSeconds", {{3, exposureValueOf(1e9, 8, 100)}}, {3}},
                      ExifCase{"theReference", {{0, exposureValueOf(1.0 / 64000, 8, 100)}}, {0}},
                      ExifCase{"twoLiars", {{2, exposureValueOf(1e9, 8, 100)}, {5, 11 + 0.5 + 1.6}}, {2, 5}},
                      ExifCase{"withinAnEv", {{4, 11 - 0.4 + 0.7}}, {}}),
    [](const ::testing::TestParamInfo<ExifCase>& info) { return std::string(info.param.name); });

}  // namespace
