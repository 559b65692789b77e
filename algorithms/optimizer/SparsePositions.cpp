/*
 * Each control point becomes two fixed unit rays, one in each photo's own frame, and each photo a
 * rotation matrix from that frame to the sphere. Damped least-squares steps then turn the free
 * photos to bring the paired rays together, with no lens mapping inside the loop. Rays gets both
 * rays and matrices from the panorama transforms, and anglesOf goes back from a matrix to yaw,
 * pitch and roll by asking Rays again, so no angle convention is written down here.
 */
#include "algorithms/optimizer/SparsePositions.h"

#include <Eigen/Dense>
#include <Eigen/SparseCholesky>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "algorithms/PTools/Transform.h"

namespace ZerivBase {
namespace {

using Vec3 = Eigen::Vector3d;
using Mat3 = Eigen::Matrix3d;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// Fine enough that the read-back of a ray is far below the points' own scatter.
PanoramaOptions wholeSphere() {
  // A width of 360000 over 360 degrees makes 1000 pixels a degree. rayOfPanoramaPixel reads these
  // pixels as evenly spaced longitude and latitude, so a change of projection, field of view or
  // shape must go with its formulas.
  PanoramaOptions o;
  o.setProjection(2);
  o.setHorizontalFov(360.0, false);
  o.setWidth(360000, false);
  o.setHeight(180000);
  return o;
}

// On a width of 360000, x = 179999.5 is longitude 0 and x = 269999.5 is 90 degrees, on the equator
// the unit ray (0, 1, 0). y grows downwards, latitude upwards.
Vec3 rayOfPanoramaPixel(const PanoramaOptions& o, double x, double y) {
  const double lon = (x - (static_cast<double>(o.width) / 2.0 - 0.5)) * 2.0 * kPi / static_cast<double>(o.width);
  const double lat = ((static_cast<double>(o.height) / 2.0 - 0.5) - y) * kPi / static_cast<double>(o.height);
  return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

// skew(v) * u is the cross product v x u, which lets the solver write the effect of a small turn
// as a matrix.
Mat3 skew(const Vec3& v) {
  Mat3 m;
  m << 0, -v.z(), v.y(), v.z(), 0, -v.x(), -v.y(), v.x(), 0;
  return m;
}

Mat3 exponential(const Vec3& w) {
  const double angle = w.norm();
  if (angle < 1e-15) return Mat3::Identity();
  return Eigen::AngleAxisd(angle, w / angle).toRotationMatrix();
}

Vec3 logarithm(const Mat3& r) {
  const Eigen::AngleAxisd a(r);
  return a.angle() * a.axis();
}

Mat3 nearestRotation(const Mat3& m) {
  Eigen::JacobiSVD<Mat3> svd(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Mat3 u = svd.matrixU();
  // Flipping the column of the smallest singular value turns a mirroring into the closest proper
  // rotation.
  if ((u * svd.matrixV().transpose()).determinant() < 0) u.col(2) *= -1;
  return u * svd.matrixV().transpose();
}

// Maps photo pixels to rays of the sphere for one image at a given orientation; the lens stays.
class Rays {
 public:
  Rays(const SrcPanoImage& image, const PanoramaOptions& sphere) : image_(image), sphere_(sphere) {}

  bool at(double yaw, double pitch, double roll, double x, double y, Vec3& ray) {
    // The stored angles start as NAN, which equals nothing, so the first call builds the
    // transform; later calls at the same angles reuse it.
    if (!(yaw == yaw_ && pitch == pitch_ && roll == roll_)) {
      image_.setYaw(yaw);
      image_.setPitch(pitch);
      image_.setRoll(roll);
      toSphere_.initImageToPano(image_, sphere_);
      yaw_ = yaw, pitch_ = pitch, roll_ = roll;
    }
    double px = 0, py = 0;
    if (!toSphere_.mapImageCoordinate(px, py, x, y)) return false;
    ray = rayOfPanoramaPixel(sphere_, px, py);
    return true;
  }

  // The turn from the photo's own rays to the sphere's at that orientation, whatever the angle
  // conventions: fitted to a few rays spread over the frame.
  bool rotation(double yaw, double pitch, double roll, Mat3& r) {
    const vigra::Size2D size = image_.getSize();
    const std::array<std::array<double, 2>, 4> probes{
        {{0.5, 0.5}, {0.25, 0.25}, {0.75, 0.25}, {0.5, 0.8}}};
    Mat3 sum = Mat3::Zero();
    for (const auto& p : probes) {
      Vec3 own, seen;
      if (!at(0, 0, 0, p[0] * size.x, p[1] * size.y, own) || !at(yaw, pitch, roll, p[0] * size.x, p[1] * size.y, seen))
        return false;
      // The rotation nearest to this sum of outer products is the least-squares fit to all four
      // pairs of rays.
      sum += seen * own.transpose();
    }
    r = nearestRotation(sum);
    return true;
  }

 private:
  SrcPanoImage image_;
  PanoramaOptions sphere_;
  PTools::Transform toSphere_;
  double yaw_ = NAN, pitch_ = NAN, roll_ = NAN;
};

// Yaw, pitch and roll of a turn, by Newton steps from the angles the image had: the solve
// moves them little, and the conventions stay those of the transforms.
bool anglesOf(Rays& rays, const Mat3& target, std::array<double, 3>& ypr) {
  constexpr double kStep = 1e-4;  // degrees
  for (int iteration = 0; iteration < 20; ++iteration) {
    Mat3 r;
    if (!rays.rotation(ypr[0], ypr[1], ypr[2], r)) return false;
    const Vec3 miss = logarithm(target * r.transpose());
    if (miss.norm() < 1e-12) return true;
    Mat3 jacobian;
    for (int k = 0; k < 3; ++k) {
      std::array<double, 3> moved = ypr;
      moved[k] += kStep;
      Mat3 rk;
      if (!rays.rotation(moved[0], moved[1], moved[2], rk)) return false;
      // A forward difference in radians of turn per degree of angle k, so the solved step comes
      // out in degrees.
      jacobian.col(k) = logarithm(rk * r.transpose()) / kStep;
    }
    const Vec3 step = jacobian.colPivHouseholderQr().solve(miss);
    if (!step.allFinite()) return false;
    for (int k = 0; k < 3; ++k) ypr[k] += step[k];
  }
  return true;
}

// Kept in the order of the control points, which writing the errors at the end depends on.
struct Observation {
  unsigned int first, second;
  Vec3 ownFirst, ownSecond;  // the rays in each photo's own frame
};

}  // namespace

bool optimizePositionsSparse(PanoramaData& pano, const std::vector<bool>& free) {
  const unsigned int n = pano.getImageCount();
  if (free.size() != n) return false;
  // -1 marks a fixed image, other values the image's block of three unknowns: free = {no, yes,
  // yes} gives {-1, 0, 1} and a 6 by 6 system.
  std::vector<int> index(n, -1);
  int unknowns = 0;
  for (unsigned int i = 0; i < n; ++i)
    if (free[i]) index[i] = unknowns++;
  if (unknowns == 0) return false;

  const PanoramaOptions sphere = wholeSphere();
  std::vector<std::unique_ptr<Rays>> rays;
  std::vector<Mat3> turn(n);
  for (unsigned int i = 0; i < n; ++i) {
    const SrcPanoImage& image = pano.imageAt(i);
    rays.push_back(std::make_unique<Rays>(image, sphere));
    if (!rays.back()->rotation(image.getYaw(), image.getPitch(), image.getRoll(), turn[i])) return false;
  }
  std::vector<Observation> seen;
  seen.reserve(pano.getControlPointCount());
  for (const ControlPoint& cp : pano.allControlPoints()) {
    if (cp.mode != 0 || cp.image1 >= n || cp.image2 >= n) return false;
    Observation o{cp.image1, cp.image2, {}, {}};
    // At zero angles a ray is in the photo's own frame, so turn[i] times it is its place on the
    // sphere.
    if (!rays[cp.image1]->at(0, 0, 0, cp.x1, cp.y1, o.ownFirst) || !rays[cp.image2]->at(0, 0, 0, cp.x2, cp.y2, o.ownSecond))
      return false;
    seen.push_back(o);
  }

  // The optimiser's residual: the angle in pixels of the output width's full turn.
  const double pixelsPerRadian = static_cast<double>(pano.outputOptions().width) / (2.0 * kPi);
  const double sigma = pano.outputOptions().huberSigma;
  // With sigma 2 a miss of 8 pixels weighs 2 / 8 = 0.25 and costs 2 * 2 * 8 - 4 = 28 instead of
  // 64; at 2 both forms cost 4. A sigma of 0 turns this off. Weight and cost must change together:
  // the steps follow the one and are judged by the other.
  const auto huberWeight = [&](double pixels) { return sigma > 0 && pixels > sigma ? sigma / pixels : 1.0; };
  const auto cost = [&](const std::vector<Mat3>& r) {
    double sum = 0;
    for (const Observation& o : seen) {
      // The chord between the unit rays stands in for the angle: nearly equal when small, and
      // smoother to fit than acos near zero.
      const double pixels = (r[o.first] * o.ownFirst - r[o.second] * o.ownSecond).norm() * pixelsPerRadian;
      sum += sigma > 0 && pixels > sigma ? 2 * sigma * pixels - sigma * sigma : pixels * pixels;
    }
    return sum;
  };

  // Levenberg-Marquardt on left turns of each free image; the normal equations are as sparse
  // as the image graph.
  double lambda = 1e-4, current = cost(turn);
  for (int iteration = 0; iteration < 50; ++iteration) {
    std::vector<Eigen::Triplet<double>> entries;
    entries.reserve(seen.size() * 36);
    Eigen::VectorXd gradient = Eigen::VectorXd::Zero(3 * unknowns);
    for (const Observation& o : seen) {
      const Vec3 a = turn[o.first] * o.ownFirst, b = turn[o.second] * o.ownSecond;
      const Vec3 miss = (a - b) * pixelsPerRadian;
      const double w = huberWeight(miss.norm());
      // A small left turn w moves a by w x a = -skew(a) * w; b enters the miss with the opposite
      // sign.
      const std::array<std::pair<int, Mat3>, 2> parts{
          {{index[o.first], -skew(a) * pixelsPerRadian}, {index[o.second], skew(b) * pixelsPerRadian}}};
      for (const auto& [row, jr] : parts) {
        if (row < 0) continue;
        gradient.segment<3>(3 * row) += w * jr.transpose() * miss;
        for (const auto& [column, jc] : parts) {
          if (column < 0) continue;
          const Mat3 block = w * jr.transpose() * jc;
          for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) entries.emplace_back(3 * row + r, 3 * column + c, block(r, c));
        }
      }
    }
    Eigen::SparseMatrix<double> normal(3 * unknowns, 3 * unknowns);
    // Triplets for the same place are added up here, which is what sums the blocks of all points.
    normal.setFromTriplets(entries.begin(), entries.end());
    const Eigen::VectorXd diagonal = normal.diagonal();
    bool improved = false;
    for (int attempt = 0; attempt < 10 && !improved; ++attempt) {
      Eigen::SparseMatrix<double> damped = normal;
      // The floor keeps a pivot for a free image that no point touches, and the damping keeps the
      // system solvable when no image is fixed and the whole set could turn together.
      for (int k = 0; k < 3 * unknowns; ++k) damped.coeffRef(k, k) += lambda * std::max(diagonal[k], 1e-9);
      Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver(damped);
      if (solver.info() != Eigen::Success) return false;
      const Eigen::VectorXd step = solver.solve(-gradient);
      std::vector<Mat3> moved = turn;
      for (unsigned int i = 0; i < n; ++i)
        if (index[i] >= 0) moved[i] = exponential(step.segment<3>(3 * index[i])) * turn[i];
      const double next = cost(moved);
      // Equal cost is accepted, so a start already at the optimum settles at once; a NaN cost is
      // refused and damped further.
      if (next <= current) {
        improved = true;
        const bool settled = step.lpNorm<Eigen::Infinity>() < 1e-11 || current - next <= 1e-12 * current;
        turn = std::move(moved);
        current = next;
        lambda = std::max(lambda / 10, 1e-12);
        if (settled) iteration = 50;
      } else {
        lambda *= 10;
      }
    }
    // Ten stronger and stronger dampings found nothing better: the turns so far are the result,
    // not a failure.
    if (!improved) break;
  }

  // All angles are found before the first is written, so a failure here leaves the panorama as it
  // was.
  std::vector<std::array<double, 3>> angles(n);
  for (unsigned int i = 0; i < n; ++i) {
    const SrcPanoImage& image = pano.imageAt(i);
    angles[i] = {image.getYaw(), image.getPitch(), image.getRoll()};
    if (index[i] >= 0 && !anglesOf(*rays[i], turn[i], angles[i])) return false;
  }
  for (unsigned int i = 0; i < n; ++i)
    if (index[i] >= 0) {
      pano.updateVariable(i, Variable("y", angles[i][0]));
      pano.updateVariable(i, Variable("p", angles[i][1]));
      pano.updateVariable(i, Variable("r", angles[i][2]));
    }
  CPVector points = pano.allControlPoints();
  for (std::size_t k = 0; k < points.size(); ++k) {
    const Observation& o = seen[k];
    // Rounding can take the dot product of equal rays just past 1, where acos gives NaN. At an
    // output width of 3600, one degree is reported as 10 pixels.
    const double dot = std::clamp((turn[o.first] * o.ownFirst).dot(turn[o.second] * o.ownSecond), -1.0, 1.0);
    points[k].error = std::acos(dot) * pixelsPerRadian;
  }
  pano.copyErrors(points);
  return true;
}

}  // namespace ZerivBase
