#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "algorithms/optimizer/GuidedOptimization.h"
#include "algorithms/optimizer/OptimizerRun.h"
#include "algorithms/optimizer/SparsePositions.h"
#include "optimizer_scene_test_support.h"

using namespace ZerivBase;
using namespace optimizer_scene;

namespace {

// A 3 x 3 grid of photos with points carrying a pixel's scatter, so that the fit has a
// residual to balance, the photos started away from their poses.
std::vector<Pose> grid() {
  std::vector<Pose> poses;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      poses.push_back({column * 30.0 - 30 + row, row * 22.0 - 22, 0.7 * column - row});
  return poses;
}

void scatterAndDisplace(Panorama& pano, const std::vector<Pose>& poses) {
  CPVector points = pano.allControlPoints();
  for (std::size_t k = 0; k < points.size(); ++k) {
    points[k].x1 += std::sin(k * 1.7) * 0.8;
    points[k].y2 += std::cos(k * 2.3) * 0.8;
  }
  pano.replaceControlPoints(points);
  for (unsigned i = 1; i < pano.getImageCount(); ++i) {
    pano.updateVariable(i, Variable("y", poses[i].yaw + 1.5));
    pano.updateVariable(i, Variable("p", poses[i].pitch - 1));
    pano.updateVariable(i, Variable("r", poses[i].roll + 0.5));
  }
}

void expectSamePoses(const PanoramaData& a, const PanoramaData& b, double degrees) {
  for (unsigned i = 0; i < a.getImageCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(std::remainder(a.imageAt(i).getYaw() - b.imageAt(i).getYaw(), 360.0), 0, degrees);
    EXPECT_NEAR(a.imageAt(i).getPitch(), b.imageAt(i).getPitch(), degrees);
    EXPECT_NEAR(a.imageAt(i).getRoll(), b.imageAt(i).getRoll(), degrees);
  }
}

class SparseFit : public ::testing::Test {
 protected:
  void SetUp() override {
    buildScene(pano, grid(), 45, 6);
    scatterAndDisplace(pano, grid());
    pano.assignOptimizeVariables(positionsOnly(pano.getImageCount()));
  }
  Panorama pano;
};

// The sparse fit lands where the optimiser's own run does, errors included.
TEST_F(SparseFit, AgreesWithTheOptimiserRun) {
  Panorama dense(pano);
  ASSERT_EQ(PTools::optimizePanoramaScript(dense), 0);
  std::vector<bool> free(pano.getImageCount(), true);
  free[0] = false;
  ASSERT_TRUE(optimizePositionsSparse(pano, free));
  expectSamePoses(pano, dense, 1e-3);
  for (unsigned k = 0; k < pano.getControlPointCount(); ++k)
    ASSERT_NEAR(pano.controlPointAt(k).error, dense.controlPointAt(k).error, 0.05) << k;
  EXPECT_EQ(pano.imageAt(0).getYaw(), grid()[0].yaw);
}

TEST_F(SparseFit, RefusesWhatItCannotFitAndChangesNothing) {
  const NamedVariablesVector before = pano.allVariableTables();
  const std::vector<bool> none(pano.getImageCount(), false);
  EXPECT_FALSE(optimizePositionsSparse(pano, none));
  EXPECT_FALSE(optimizePositionsSparse(pano, std::vector<bool>(2, true)));  // not one per image
  pano.appendControlPoint(ControlPoint(0, 10, 10, 1, 20, 20, 3));           // a line
  EXPECT_FALSE(optimizePositionsSparse(pano, std::vector<bool>(pano.getImageCount(), true)));
  const NamedVariablesVector after = pano.allVariableTables();
  for (unsigned i = 0; i < before.size(); ++i)
    for (const auto& [name, var] : before[i]) EXPECT_EQ(after[i].at(name).getValue(), var.getValue()) << name;
}

double largestAngleApart(const PanoramaData& a, const PanoramaData& b) {
  double most = 0;
  for (unsigned i = 0; i < a.getImageCount(); ++i)
    most = std::max({most, std::fabs(std::remainder(a.imageAt(i).getYaw() - b.imageAt(i).getYaw(), 360.0)),
                     std::fabs(a.imageAt(i).getPitch() - b.imageAt(i).getPitch()),
                     std::fabs(a.imageAt(i).getRoll() - b.imageAt(i).getRoll())});
  return most;
}

// A few wrong matches pull the fit little, and less than they pull the optimiser's run: the
// poses stay near those of the right matches alone.
TEST_F(SparseFit, WrongMatchesPullLittle) {
  Panorama clean(pano);
  ASSERT_EQ(PTools::optimizePanoramaScript(clean), 0);
  for (int k = 0; k < 4; ++k) pano.appendControlPoint(ControlPoint(k, 100 + 50 * k, 200, k + 1, 600 - 40 * k, 100, 0));
  Panorama dense(pano);
  ASSERT_EQ(PTools::optimizePanoramaScript(dense), 0);
  std::vector<bool> free(pano.getImageCount(), true);
  free[0] = false;
  ASSERT_TRUE(optimizePositionsSparse(pano, free));
  EXPECT_LT(largestAngleApart(pano, clean), 0.05);
  EXPECT_LT(largestAngleApart(pano, clean), largestAngleApart(dense, clean) / 3);
}

// The guided optimisation's sparse path, lens fitted on a block of the set, against the dense
// runs over the whole set.
TEST_F(SparseFit, GuidedPathMatchesTheDenseRuns) {
  Panorama dense(pano);
  GuidedOptimizationSteps steps = defaultGuidedOptimizationSteps();
  autoSelectAndOptimize(dense, steps);
  steps.denseUpTo = 0;
  steps.lensBlock = 6;
  autoSelectAndOptimize(pano, steps);
  expectSamePoses(pano, dense, 0.01);
  EXPECT_NEAR(pano.imageAt(4).getRadialDistortion()[2], dense.imageAt(4).getRadialDistortion()[2], 1e-4);
  EXPECT_EQ(pano.optimizeVariables(), dense.optimizeVariables());
}

}  // namespace
