// The stitch document's whole optimisation on grids of long-lens photos (3000 x 2000 at HFOV
// 24, rows of 20), with control points projected through the true poses plus the matcher's
// sub-pixel scatter: its time against the photo count, and how far each photo ends from the
// truth once the panorama's own turn is taken out.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include "algorithms/PTools/Transform.h"
#include "algorithms/basic/RotationMatrix3.h"
#include "algorithms/optimizer/GuidedOptimization.h"
#include "algorithms/stitchdoc/StitchPanorama.h"

namespace {

using namespace ZerivBase;

constexpr int kWidth = 3000, kHeight = 2000;
constexpr double kHfov = 24, kYawStep = 16, kPitchStep = 9.5, kDeg = 3.14159265358979323846 / 180;
constexpr int kRow = 20, kPointsPerPair = 30;
constexpr double kScatterPx = 0.3;

struct Pose {
  double yaw, pitch, roll;
};

std::vector<Pose> gridPoses(int count, std::mt19937& random) {
  std::uniform_real_distribution<double> jitter(-1.0, 1.0);
  const int rows = (count + kRow - 1) / kRow;
  // Rows closer together where there are many, so that none reaches past 75 degrees.
  const double pitchStep = rows > 1 ? std::min(kPitchStep, 150.0 / (rows - 1)) : kPitchStep;
  std::vector<Pose> poses;
  for (int k = 0; k < count; ++k) {
    const int row = k / kRow, column = k % kRow;
    poses.push_back({(column - kRow / 2) * kYawStep + jitter(random), (row - (rows - 1) / 2.0) * pitchStep + jitter(random),
                     jitter(random)});
  }
  return poses;
}

PanoramaOptions sphere() {
  PanoramaOptions o;
  o.setWidth(36000, false);
  o.setHeight(18000);
  return o;
}

SrcPanoImage photo(const Pose& pose) {
  SrcPanoImage img;
  img.setFilename("photo.jpg");
  img.setSize(vigra::Size2D(kWidth, kHeight));
  img.setProjection(0);
  img.setHFOV(kHfov);
  img.setYaw(pose.yaw);
  img.setPitch(pose.pitch);
  img.setRoll(pose.roll);
  return img;
}

Eigen::Vector3d direction(const Pose& p) {
  const double y = p.yaw * kDeg, t = p.pitch * kDeg;
  return {std::cos(t) * std::cos(y), std::cos(t) * std::sin(y), std::sin(t)};
}

// The points of every overlapping pair, as a matcher with a sub-pixel scatter finds them.
CPVector projectedPoints(const std::vector<Pose>& poses, std::mt19937& random) {
  const PanoramaOptions options = sphere();
  std::uniform_real_distribution<double> xs(20, kWidth - 20), ys(20, kHeight - 20);
  std::normal_distribution<double> scatter(0, kScatterPx);
  CPVector points;
  for (unsigned i = 0; i < poses.size(); ++i) {
    PTools::Transform toPano;
    toPano.initImageToPano(photo(poses[i]), options);
    for (unsigned j = i + 1; j < poses.size(); ++j) {
      if (direction(poses[i]).dot(direction(poses[j])) < std::cos(22 * kDeg)) continue;
      PTools::Transform toImage;
      toImage.initPanoToImage(photo(poses[j]), options);
      CPVector pair;
      for (int attempt = 0; attempt < 3000 && pair.size() < kPointsPerPair; ++attempt) {
        const double x = xs(random), y = ys(random);
        double px, py, x2, y2;
        if (!toPano.mapImageCoordinate(px, py, x, y) || !toImage.mapImageCoordinate(x2, y2, px, py)) continue;
        if (x2 < 20 || y2 < 20 || x2 > kWidth - 20 || y2 > kHeight - 20) continue;
        pair.push_back(ControlPoint(i, x + scatter(random), y + scatter(random), j, x2 + scatter(random),
                                    y2 + scatter(random), 0));
      }
      // A pair the matcher would keep.
      if (pair.size() >= 12) points.insert(points.end(), pair.begin(), pair.end());
    }
  }
  return points;
}

Eigen::Matrix3d rotationOf(double yaw, double pitch, double roll) {
  RotationMatrix3 m;
  m.setRotation(yaw * kDeg, pitch * kDeg, roll * kDeg);
  Eigen::Matrix3d r;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) r(a, b) = m.m[a][b];
  return r;
}

Eigen::Matrix3d nearestRotation(const Eigen::Matrix3d& m) {
  Eigen::JacobiSVD<Eigen::Matrix3d> svd(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Eigen::Matrix3d r = svd.matrixU() * svd.matrixV().transpose();
  if (r.determinant() < 0) {
    Eigen::Matrix3d u = svd.matrixU();
    u.col(2) *= -1;
    r = u * svd.matrixV().transpose();
  }
  return r;
}

double angleDeg(const Eigen::Matrix3d& r) {
  return std::acos(std::clamp((r.trace() - 1) / 2, -1.0, 1.0)) / kDeg;
}

// Each photo's angle from its true pose once the one turn of the whole panorama that fits
// best is taken out; the turn may act on either side, depending on the angle convention.
std::vector<double> poseErrors(const PanoramaData& pano, const std::vector<Pose>& truth) {
  std::vector<Eigen::Matrix3d> found, real;
  for (unsigned i = 0; i < truth.size(); ++i) {
    const SrcPanoImage& img = pano.imageAt(i);
    found.push_back(rotationOf(img.getYaw(), img.getPitch(), img.getRoll()));
    real.push_back(rotationOf(truth[i].yaw, truth[i].pitch, truth[i].roll));
  }
  std::vector<double> best;
  for (int side = 0; side < 2; ++side) {
    Eigen::Matrix3d sum = Eigen::Matrix3d::Zero();
    for (unsigned i = 0; i < truth.size(); ++i)
      sum += side == 0 ? Eigen::Matrix3d(found[i] * real[i].transpose()) : Eigen::Matrix3d(real[i].transpose() * found[i]);
    const Eigen::Matrix3d g = nearestRotation(sum);
    std::vector<double> errors;
    for (unsigned i = 0; i < truth.size(); ++i)
      errors.push_back(angleDeg(side == 0 ? Eigen::Matrix3d(found[i].transpose() * g * real[i])
                                          : Eigen::Matrix3d(found[i].transpose() * real[i] * g)));
    if (best.empty() || *std::max_element(errors.begin(), errors.end()) < *std::max_element(best.begin(), best.end()))
      best = errors;
  }
  return best;
}

// The stitch document filled as the stitch job fills it: every photo at (0, 0, 0).
std::unique_ptr<StitchPanorama> loaded(const CPVector& points, int count, unsigned int denseUpTo) {
  StitchOptimizerSteps steps = defaultStitchOptimizerSteps();
  steps.optimize = [denseUpTo](PanoramaData& pano) {
    GuidedOptimizationSteps guided = defaultGuidedOptimizationSteps();
    guided.denseUpTo = denseUpTo;
    autoSelectAndOptimize(pano, guided);
  };
  auto pano = std::make_unique<StitchPanorama>(steps);
  StitchInput input;
  input.fileNames = std::vector<std::string>(count, "photo.jpg");
  input.width = kWidth;
  input.height = kHeight;
  input.hfov = static_cast<float>(kHfov);
  input.controlPoints = &points;
  pano->LoadImagesAndPoints(input);
  return pano;
}

std::vector<Pose> posesOf(const PanoramaData& pano) {
  std::vector<Pose> poses;
  for (unsigned i = 0; i < pano.getImageCount(); ++i)
    poses.push_back({pano.imageAt(i).getYaw(), pano.imageAt(i).getPitch(), pano.imageAt(i).getRoll()});
  return poses;
}

void report(benchmark::State& state, const StitchPanorama& pano, const std::vector<Pose>& truth, const CPVector& points) {
  const std::vector<double> errors = poseErrors(pano, truth);
  double mean = 0;
  for (double e : errors) mean += e;
  state.counters["points"] = static_cast<double>(points.size());
  state.counters["dropped"] = static_cast<double>(pano.droppedPoints.size());
  state.counters["cp_mean_px"] = pano.cpErrorMean;
  state.counters["mean_deg"] = mean / static_cast<double>(errors.size());
  state.counters["max_deg"] = *std::max_element(errors.begin(), errors.end());
}

// As a stitch optimises the grid; with the second argument 1 the dense runs over the whole set
// as they were, with the largest angle between each photo's pose there and on the sparse path.
void BM_OptimizeGrid(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool dense = state.range(1) == 1;
  std::mt19937 random(91);
  const std::vector<Pose> truth = gridPoses(count, random);
  const CPVector points = projectedPoints(truth, random);
  std::unique_ptr<StitchPanorama> pano;
  for (auto _ : state) {
    state.PauseTiming();
    pano = loaded(points, count, dense ? std::numeric_limits<unsigned int>::max() : 30);
    state.ResumeTiming();
    pano->Optimize();
  }
  report(state, *pano, truth, points);
  if (dense) {
    std::unique_ptr<StitchPanorama> sparse = loaded(points, count, 30);
    sparse->Optimize();
    const std::vector<double> apart = poseErrors(*sparse, posesOf(*pano));
    state.counters["vs_sparse_max_deg"] = *std::max_element(apart.begin(), apart.end());
  }
}

// Six photos up a column from -60 to +65 degrees of pitch.
void BM_OptimizeColumn(benchmark::State& state) {
  std::mt19937 random(6);
  std::vector<Pose> truth;
  for (int k = 0; k < 6; ++k) truth.push_back({12, -60 + 25.0 * k, 0.3 * k});
  // Closer than the grid's rows: a 24-degree lens held on its side spans 36 degrees up.
  for (Pose& p : truth) p.pitch *= 0.4;
  const CPVector points = projectedPoints(truth, random);
  std::unique_ptr<StitchPanorama> pano;
  for (auto _ : state) {
    state.PauseTiming();
    pano = loaded(points, 6, 30);
    state.ResumeTiming();
    pano->Optimize();
  }
  report(state, *pano, truth, points);
}

}  // namespace

BENCHMARK(BM_OptimizeGrid)
    ->Args({25, 0})
    ->Args({50, 0})
    ->Args({100, 0})
    ->Args({200, 0})
    ->Args({400, 0})
    ->Args({25, 1})
    ->Args({50, 1})
    ->Args({100, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_OptimizeColumn)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
