/*
 * Tests how the guided optimisation chooses variables, runs the optimiser and reacts to its
 * results. One group checks the mapping from flags to variable names. The GuidedFlags tests
 * replace the optimiser, centring and field-of-view steps by recording stubs, so each decision can
 * be provoked with exact numbers. The later tests run real optimisations on synthetic photos whose
 * true poses are known. Throughout, a run on the document itself is told apart from the
 * pre-alignment's runs on sub-documents by comparing addresses.
 */
#include "algorithms/optimizer/GuidedOptimization.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "algorithms/optimizer/OptimizeFlags.h"
#include "optimizer_scene_test_support.h"
#include "panodata/Panorama.h"
#include "zeriv_utils/diagnostics.h"

namespace {

using namespace ZerivBase;
using namespace optimizer_scene;
using Names = std::set<std::string>;

TEST(BuildOptimizeSelection, FlagsToNames) {
  Panorama pano;
  for (int i = 0; i < 4; ++i) pano.appendImage(rectilinearPhoto({10.0 * i, 0, 0}, 50));
  pano.linkPitch(1, 2);  // image 2's pitch follows 1, not the reference
  pano.linkRoll(1, 3);   // image 3's roll follows the reference image 1
  struct Case {
    const char* name;
    unsigned flags;
    unsigned ref;
    std::vector<Names> expected;
  };
  // One shared orientation variable is enough to hold a whole image. With reference 1, image 2
  // shares only pitch and image 3 only roll, yet both get empty sets. With reference 0 the same
  // links hold nothing. Exposure and white balance are also held for the reference, but the
  // vignetting centre is not. Reference 9 matches no image, so none is held.
  const Case cases[] = {
      {"positions, reference 1", OPT_POSITION, 1, {{"r", "p", "y"}, {}, {}, {}}},
      {"positions, reference 0", OPT_POSITION, 0, {{}, {"r", "p", "y"}, {"r", "p", "y"}, {"r", "p", "y"}}},
      {"lens bits reach every image", OPT_B | OPT_DE | OPT_HFOV, 0,
       {{"b", "d", "e", "v"}, {"b", "d", "e", "v"}, {"b", "d", "e", "v"}, {"b", "d", "e", "v"}}},
      {"photometric, reference 2", OPT_EXPOSURE | OPT_WHITEBALANCE | OPT_VIGCENTRE, 2,
       {{"Eev", "Er", "Eb", "Vx", "Vy"}, {"Eev", "Er", "Eb", "Vx", "Vy"}, {"Vx", "Vy"}, {"Eev", "Er", "Eb", "Vx", "Vy"}}},
      {"the rest", OPT_AC | OPT_GT | OPT_VIGNETTING | OPT_RESPONSE, 0,
       std::vector<Names>(4, {"a", "c", "g", "t", "Vb", "Vc", "Vd", "Ra", "Rb", "Rc", "Rd", "Re"})},
      {"reference outside the document", OPT_POSITION, 9, std::vector<Names>(4, {"r", "p", "y"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(buildOptimizeSelection(pano, c.flags, c.ref), c.expected);
  }
}

// A document of three photos whose optimiser runs are recorded (and, when asked, changed) by
// the test; the pre-alignment's runs on sub-documents are left alone.
class GuidedFlags : public ::testing::Test {
 protected:
  GuidedFlags() {
    PanoramaOptions o = sphere();
    // Differs from the 2.0 used during the runs, so a missing restore would show.
    o.huberSigma = 3.5;
    pano.assignOutputOptions(o);
    for (int i = 0; i < 3; ++i) pano.appendImage(rectilinearPhoto({30.0 * i, 0, 0}, 50));
    steps.optimize = [this](PanoramaData& p) {
      if (&p != &pano) return 0;
      huberDuringRuns.push_back(p.outputOptions().huberSigma);
      // The selection is recorded before any scripted result is applied. After the push the size
      // equals the number of this run: 1 is the positions run and 2 the first lens run.
      runs.push_back(p.optimizeVariables());
      const auto it = afterRun.find(runs.size());
      if (it != afterRun.end())
        for (const auto& kv : it->second) p.updateVariable(1, Variable(kv.first, kv.second));
      return 0;
    };
    steps.centre = [this](PanoramaData&) { ++centred; };
    // Read through this at call time, so a test can change hfov after the fixture is built.
    steps.panoramaHfov = [this](const PanoramaData&) { return hfov; };
  }

  // Points from the centre of image 0 to the given radius (half heights, downwards) in image 1.
  void pointsWithSpread(double spread) {
    // The point in image 0 lies at radius 0, so the spread of radii equals the argument. A spread
    // of 1 puts the other end on the lower edge of image 1; larger values lie outside the picture,
    // which is fine for this purpose.
    for (int k = 0; k < 5; ++k)
      pano.appendControlPoint(ControlPoint(0, kWidth / 2.0, kHeight / 2.0, 1, kWidth / 2.0,
                                           kHeight / 2.0 * (1 + spread)));
  }
  // Needs at least one recorded run, since back() on an empty vector is undefined.
  Names lastOf(unsigned image) const { return runs.back().at(image); }

  Panorama pano;
  GuidedOptimizationSteps steps;
  std::vector<OptimizeSelection> runs;
  std::vector<double> huberDuringRuns;
  std::map<std::size_t, std::map<std::string, double>> afterRun;  // run number (from 1) -> values
  // Below a full circle, so the view is not selected unless a test raises it.
  double hfov = 200;
  int centred = 0;
};

TEST_F(GuidedFlags, LensFlagsFromViewSpreadAndExtent) {
  struct Case {
    const char* name;
    double v, spread, panoramaHfov;
    Names image0;
  };
  // The first case sits on the side of every limit that adds nothing, and the next three each
  // cross one. A view of 60 and a spread of 1.0 are not yet enough, whereas a panorama of exactly
  // 359 is.
  const Case cases[] = {
      {"narrow lens, small spread", 60, 1.0, 358.9, {"b"}},
      {"wide lens adds the centre shift", 60.5, 1.0, 358.9, {"b", "d", "e"}},
      {"wide spread adds a and c", 60, 1.01, 358.9, {"a", "b", "c"}},
      {"full circle adds the view", 60, 1.0, 359, {"b", "v"}},
      {"everything", 61, 2, 360, {"a", "b", "c", "d", "e", "v"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so points and records of the previous case have to go first.
    pano.replaceControlPoints({});
    runs.clear();
    for (unsigned i = 0; i < 3; ++i) pano.updateVariable(i, Variable("v", c.v));
    pointsWithSpread(c.spread);
    hfov = c.panoramaHfov;
    autoSelectAndOptimize(pano, steps);
    ASSERT_EQ(runs.size(), 2u);  // positions, then one lens run
    EXPECT_EQ(runs[0][0], Names{});
    EXPECT_EQ(runs[0][1], (Names{"r", "p", "y"}));
    EXPECT_EQ(lastOf(0), c.image0);
    // The lens set is the same for every image; only images other than the reference get the
    // positions on top.
    Names withPosition = c.image0;
    withPosition.insert({"r", "p", "y"});
    EXPECT_EQ(lastOf(2), withPosition);
    EXPECT_EQ(pano.optimizeVariables(), runs.back());
  }
}

TEST_F(GuidedFlags, NoPointsGiveOnlyB) {
  autoSelectAndOptimize(pano, steps);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(lastOf(0), Names{"b"});
}

TEST_F(GuidedFlags, ImplausibleResultsFallBack) {
  struct Case {
    const char* name;
    std::map<std::size_t, std::map<std::string, double>> results;
    std::vector<Names> image0PerRun;  // after the positions run
  };
  const Names all{"a", "b", "c", "d", "e", "v"};
  // The plausible case shows values that are still accepted. In the third case b is -0.9 after run
  // 2, so a and c are dropped; run 3 gives 0.85, still too strong, so b goes too and run 4 has d,
  // e and v. The size of b counts, not its sign. Comparisons with NaN are false, so it triggers no
  // fallback.
  const Case cases[] = {
      {"plausible", {{2, {{"b", 0.8}, {"d", 2000}, {"v", 1}}}}, {all}},
      {"strong b drops a and c", {{2, {{"b", 0.9}}}}, {all, {"b", "d", "e", "v"}}},
      {"b still strong drops b", {{2, {{"b", -0.9}}}, {3, {{"b", 0.85}}}}, {all, {"b", "d", "e", "v"}, {"d", "e", "v"}}},
      {"far shift drops d and e", {{2, {{"d", 2500}}}}, {all, {"a", "b", "c", "v"}}},
      {"tiny view drops v", {{2, {{"v", 0.5}}}}, {all, {"a", "b", "c", "d", "e"}}},
      {"NaN is not implausible", {{2, {{"a", std::nan("")}}}}, {all}},
  };
  for (unsigned i = 0; i < 3; ++i) pano.updateVariable(i, Variable("v", 70));
  pointsWithSpread(2);
  hfov = 360;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Results of the previous case would otherwise remain as starting values, and a lens that
    // already has distortion may get no lens run at all.
    for (unsigned i = 0; i < 3; ++i) {
      pano.updateVariable(i, Variable("b", 0));
      pano.updateVariable(i, Variable("d", 0));
      pano.updateVariable(i, Variable("a", 0));
    }
    pano.updateVariable(1, Variable("v", 70));
    runs.clear();
    afterRun = c.results;
    autoSelectAndOptimize(pano, steps);
    // The extra one is the positions run. The check must stop the test here because the loop below
    // indexes runs.
    ASSERT_EQ(runs.size(), 1 + c.image0PerRun.size());
    for (std::size_t k = 0; k < c.image0PerRun.size(); ++k) EXPECT_EQ(runs[k + 1][0], c.image0PerRun[k]) << k;
    if (c.image0PerRun.size() > 1) {
      // Each fallback starts again from the variables before the first lens run.
      EXPECT_EQ(pano.imageAt(1).getHFOV(), 70);
      EXPECT_EQ(pano.imageAt(1).getRadialDistortionCenterShift().x, 0);
    }
  }
}

TEST_F(GuidedFlags, DistortedLensIsLeftAlone) {
  for (unsigned i = 0; i < 3; ++i) pano.updateVariable(i, Variable("a", 0.001));
  pointsWithSpread(2);
  autoSelectAndOptimize(pano, steps);
  // Any existing distortion ends the work after the positions run: no lens variables, no centring
  // and no new lens links.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(lastOf(0), Names{});
  EXPECT_EQ(centred, 0);
  EXPECT_FALSE(pano.imageAt(1).sharesLinkWithRadialDistortion(pano.imageAt(0)));
}

TEST_F(GuidedFlags, LinksTheLensAndRestoresTheOptions) {
  // Images 0 and 1 share a lens; image 2 is another one.
  pano.linkHFOV(0, 1);
  pano.linkSize(0, 1);
  pano.linkProjection(0, 1);
  const PanoramaOptions before = pano.outputOptions();
  autoSelectAndOptimize(pano, steps);
  EXPECT_EQ(centred, 1);
  EXPECT_TRUE(pano.imageAt(1).sharesLinkWithRadialDistortion(pano.imageAt(0)));
  EXPECT_TRUE(pano.imageAt(1).sharesLinkWithRadialDistortionCenterShift(pano.imageAt(0)));
  EXPECT_FALSE(pano.imageAt(2).sharesLinkWithRadialDistortion(pano.imageAt(0)));
  for (double h : huberDuringRuns) EXPECT_EQ(h, 2.0);
  EXPECT_EQ(pano.outputOptions().huberSigma, 3.5);
  EXPECT_EQ(pano.outputOptions().width, before.width);
  EXPECT_EQ(pano.outputOptions().height, before.height);
}

TEST_F(GuidedFlags, RefusedRunsAreLogged) {
  steps.optimize = [](PanoramaData&) { return 2; };
  std::ostringstream log;
  std::ostream* old = zeriv_utils::setDiagnosticStream(&log);
  autoSelectAndOptimize(pano, steps);
  // The log is a local stream, so the former target has to be put back before the test ends.
  zeriv_utils::setDiagnosticStream(old);
  EXPECT_NE(log.str().find("WARN: "), std::string::npos);
  EXPECT_EQ(pano.outputOptions().huberSigma, 3.5);
}

TEST(GuidedOptimization, EmptyDocumentIsLeftAsItIs) {
  Panorama pano;
  PanoramaOptions o;
  o.huberSigma = 4;
  pano.assignOutputOptions(o);
  autoSelectAndOptimize(pano);
  EXPECT_EQ(pano.outputOptions().huberSigma, 4);
  EXPECT_EQ(pano.getImageCount(), 0u);
}

// Points between 0-1 and between 2-3 only, every orientation but image 0's perturbed.
class PreAlignment : public ::testing::Test {
 protected:
  void build(int modeOfSecondPair) {
    pano.assignOutputOptions(sphere());
    const std::vector<Pose> poses{{0, 0, 0}, {30, 2, 1}, {150, -3, 2}, {180, 1, -1}};
    for (const Pose& p : poses) pano.appendImage(rectilinearPhoto(p, 60));
    // Points are projected while the images still hold their true poses. Shifting the yaws first
    // would build the error into the points and leave nothing to recover.
    addProjectedPoints(pano, 5);
    CPVector kept;
    // Works on a copy of each point, so the changed mode only reaches the kept list.
    for (ControlPoint cp : pano.allControlPoints()) {
      if (cp.image1 == 0 && cp.image2 == 1) kept.push_back(cp);
      if (cp.image1 == 2 && cp.image2 == 3) {
        cp.mode = modeOfSecondPair;
        kept.push_back(cp);
      }
    }
    pano.replaceControlPoints(kept);
    truth = poses;
    for (unsigned i = 1; i < 4; ++i) pano.updateVariable(i, Variable("y", poses[i].yaw + 3));
  }
  Panorama pano;
  std::vector<Pose> truth;
};

TEST_F(PreAlignment, PlacesTheReachableImagesOnly) {
  build(0);
  ASSERT_GT(pano.getControlPointCount(), 10u);
  optimizePositionsByGraph(pano);
  EXPECT_NEAR(pano.imageAt(1).getYaw(), truth[1].yaw, 1e-3);
  EXPECT_NEAR(pano.imageAt(1).getPitch(), truth[1].pitch, 1e-3);
  // Compared exactly: images that cannot be reached from the reference must not be touched, not
  // even by rounding.
  EXPECT_EQ(pano.imageAt(2).getYaw(), truth[2].yaw + 3);
  EXPECT_EQ(pano.imageAt(3).getYaw(), truth[3].yaw + 3);
  EXPECT_EQ(pano.imageAt(0).getYaw(), 0);
}

TEST_F(PreAlignment, StartsAtTheReferenceImage) {
  build(0);
  PanoramaOptions o = pano.outputOptions();
  o.optimizeReferenceImage = 2;
  pano.assignOutputOptions(o);
  optimizePositionsByGraph(pano);
  // Image 2 stays where it was put; image 3 lands at the true yaw difference from it.
  EXPECT_EQ(pano.imageAt(2).getYaw(), truth[2].yaw + 3);
  // Yaws may be stored wrapped to a half turn either side. With image 2 at 153 and image 3 at -177
  // the plain difference is -330, which remainder turns into 30, the true value.
  const double relative = std::remainder(pano.imageAt(3).getYaw() - pano.imageAt(2).getYaw(), 360.0);
  EXPECT_NEAR(relative, truth[3].yaw - truth[2].yaw, 1e-3);
  EXPECT_EQ(pano.imageAt(1).getYaw(), truth[1].yaw + 3);
}

TEST_F(PreAlignment, LinePointsDoNotJoinImages) {
  build(3);
  PanoramaOptions o = pano.outputOptions();
  o.optimizeReferenceImage = 2;
  pano.assignOutputOptions(o);
  // The guided optimisation hands the walk only the plain points: images 2 and 3 stay apart.
  GuidedOptimizationSteps steps = defaultGuidedOptimizationSteps();
  std::vector<unsigned> placed;
  steps.optimize = [&](PanoramaData& p) {
    // Any run on another document would belong to the pre-alignment. With only line points between
    // images 2 and 3 there is no neighbour to place, so the list must stay empty.
    if (&p != &pano) placed.push_back(p.getImageCount());
    return 0;
  };
  steps.centre = [](PanoramaData&) {};
  steps.panoramaHfov = [](const PanoramaData&) { return 100.0; };
  autoSelectAndOptimize(pano, steps);
  EXPECT_TRUE(placed.empty());
  EXPECT_EQ(pano.allControlPoints().size(), pano.getControlPointCount());
  // The line points were set aside for the walk and have to be back afterwards with their mode
  // intact.
  EXPECT_EQ(pano.controlPointAt(pano.getControlPointCount() - 1).mode, 3);
}

}  // namespace

namespace {

TEST(GuidedOptimization, RecoversOrientationsAndDistortionOfASyntheticRing) {
  Panorama pano;
  const std::vector<Pose> poses = ring();
  PanoramaOptions options = sphere();
  options.huberSigma = 2.5;
  pano.assignOutputOptions(options);
  for (const Pose& p : poses) {
    SrcPanoImage img = rectilinearPhoto(p, 50);
    // The coefficients add up to 1, so a point at radius 1 keeps its place.
    img.setRadialDistortion({0.0, -0.01, 0.0, 1.01});
    pano.appendImage(img);
  }
  addProjectedPoints(pano, 6);
  // The points already carry the distortion and the true poses; only now are b, yaw and pitch
  // spoiled. Image 0 keeps its pose as the anchor, but its b is cleared as well, since the lens is
  // solved for all images.
  for (unsigned i = 0; i < pano.getImageCount(); ++i) {
    pano.updateVariable(i, Variable("b", 0));
    if (i > 0) {
      pano.updateVariable(i, Variable("y", poses[i].yaw + 2));
      pano.updateVariable(i, Variable("p", poses[i].pitch - 2));
    }
  }
  autoSelectAndOptimize(pano);

  // Centring turns the whole panorama about the vertical axis; the rest comes back.
  for (unsigned i = 1; i < poses.size(); ++i) {
    SCOPED_TRACE(i);
    const double dyaw = std::remainder(pano.imageAt(i).getYaw() - pano.imageAt(0).getYaw(), 360.0);
    EXPECT_NEAR(dyaw, poses[i].yaw - poses[0].yaw, 1e-3);
    EXPECT_NEAR(pano.imageAt(i).getPitch(), poses[i].pitch, 1e-3);
    EXPECT_NEAR(pano.imageAt(i).getRoll(), poses[i].roll, 1e-3);
    EXPECT_NEAR(pano.imageAt(i).getRadialDistortion()[1], -0.01, 1e-4);
  }
  // The reference image has no position variables but still takes part in the lens fit.
  EXPECT_TRUE(pano.optimizeVariables().at(0).count("b"));
  EXPECT_EQ(pano.outputOptions().huberSigma, 2.5);
}

}  // namespace
