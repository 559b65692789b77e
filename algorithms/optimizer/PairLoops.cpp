#include "algorithms/optimizer/PairLoops.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <utility>

#include "algorithms/PTools/Transform.h"
#include "algorithms/basic/NearestRotation.h"
#include "panodata/FullSphereSize.h"

namespace ZerivBase {

namespace {

constexpr double kOwnTurnShare = 0.1;   // of the longest side
constexpr double kLoopShare = 0.02;     // of the longest side
constexpr double kTimesTypical = 10.0;
constexpr double kTimesShared = 3.0;
constexpr double kOutsideShare = 0.5;   // of the photo's own side, beyond its edge
constexpr unsigned int kSphereWidth = 36000;
constexpr double kPi = 3.14159265358979323846;

using Vector = std::array<double, 3>;
using ImagePair = std::pair<unsigned int, unsigned int>;

// Directions of photo points with every photo facing straight ahead.
class Directions {
 public:
  explicit Directions(const PanoramaData& pano) {
    PanoramaOptions options = pano.outputOptions();
    setFullSphereWidth(options, kSphereWidth);
    for (unsigned int i = 0; i < pano.getImageCount(); ++i) {
      SrcPanoImage ahead = pano.imageCopy(i);
      ahead.setYaw(0);
      ahead.setPitch(0);
      ahead.setRoll(0);
      ahead.setX(0);
      ahead.setY(0);
      ahead.setZ(0);
      toSphere_.push_back(std::make_unique<PTools::Transform>());
      toSphere_.back()->initImageToPano(ahead, options);
      sizes_.push_back(ahead.getSize());
    }
    width_ = options.width;
    height_ = options.height;
  }

  // False for a point that lies far outside its photo or cannot be mapped.
  bool of(unsigned int image, double x, double y, Vector& out) const {
    const vigra::Size2D size = sizes_[image];
    const double mx = kOutsideShare * size.x, my = kOutsideShare * size.y;
    if (!(x >= -mx && y >= -my && x <= size.x + mx && y <= size.y + my)) return false;
    double u = 0, v = 0;
    if (!toSphere_[image]->mapImageCoordinate(u, v, x, y)) return false;
    const double lon = ((u + 0.5) / width_ - 0.5) * 2 * kPi;
    const double lat = (0.5 - (v + 0.5) / height_) * kPi;
    out = {std::cos(lat) * std::sin(lon), -std::sin(lat), std::cos(lat) * std::cos(lon)};
    return std::isfinite(out[0] + out[1] + out[2]);
  }

 private:
  std::vector<std::unique_ptr<PTools::Transform>> toSphere_;
  std::vector<vigra::Size2D> sizes_;
  double width_ = 1, height_ = 1;
};

Vector rotated(const Matrix3& r, const Vector& v) {
  return {r[0] * v[0] + r[1] * v[1] + r[2] * v[2], r[3] * v[0] + r[4] * v[1] + r[5] * v[2],
          r[6] * v[0] + r[7] * v[1] + r[8] * v[2]};
}

double angleOf(const Vector& a, const Vector& b) {
  const Vector c = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

struct Pair {
  unsigned int a = 0, b = 0;          // a < b
  std::vector<unsigned int> numbers;  // its matched plain points
  std::vector<Vector> fromA, fromB;
  Matrix3 turn = identityMatrix3();   // from photo a's frame to b's
  double ownMiss = 0;                 // radians, the median of its points against its turn
};

// Turns of every photo from a common frame, from the pairs that are still in, and how far each
// pair is from them (radians). Photos joined to none keep the identity.
class LoopFit {
 public:
  LoopFit(const std::vector<Pair>& pairs, const std::vector<bool>& in, unsigned int images)
      : pairs_(pairs), in_(in), turns_(images, identityMatrix3()) {}

  // scale: how far off a pair may be and still pull its full weight; none: every pair does.
  std::vector<double> run(double scale, bool robust = true) {
    start();
    std::vector<double> miss = misses();
    // Reweighted means: a pair far off the others weighs little, so a wrong pair in the
    // start tree does not hold the photos where it put them.
    // The scale starts wide, where every pair pulls, and narrows to the one given.
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
      const double wide = scale * std::pow(100.0, 1.0 - std::min(1.0, round / (kRounds * 0.6)));
      const double sigma = robust ? std::max(wide, 1.5 * median(inMisses(miss))) : HUGE_VAL;
      std::vector<Matrix3> sums(turns_.size(), Matrix3{});
      std::vector<double> weights(turns_.size(), 0.0);
      for (std::size_t k = 0; k < pairs_.size(); ++k) {
        if (!in_[k]) continue;
        const Pair& p = pairs_[k];
        const double w = static_cast<double>(p.numbers.size()) / (1 + (miss[k] / sigma) * (miss[k] / sigma));
        // turn_b = turn . turn_a
        const Matrix3 forB = multiply(p.turn, turns_[p.a]);
        const Matrix3 forA = multiply(transposed(p.turn), turns_[p.b]);
        for (int e = 0; e < 9; ++e) {
          sums[p.b][e] += w * forB[e];
          sums[p.a][e] += w * forA[e];
        }
        weights[p.a] += w;
        weights[p.b] += w;
      }
      for (std::size_t i = 0; i < turns_.size(); ++i)
        if (weights[i] > 0 && !roots_[i]) turns_[i] = nearestRotation(sums[i]);
      miss = misses();
    }
    return miss;
  }

 private:
  // A spanning tree of the strongest pairs, each component from its lowest photo.
  void start() {
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < pairs_.size(); ++k)
      if (in_[k]) order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      return pairs_[x].numbers.size() > pairs_[y].numbers.size();
    });
    const std::size_t n = turns_.size();
    std::vector<std::vector<std::size_t>> tree(n);
    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    const auto find = [&parent](std::size_t i) {
      while (parent[i] != i) i = parent[i] = parent[parent[i]];
      return i;
    };
    for (std::size_t k : order) {
      const std::size_t ra = find(pairs_[k].a), rb = find(pairs_[k].b);
      if (ra == rb) continue;
      parent[ra] = rb;
      tree[pairs_[k].a].push_back(k);
      tree[pairs_[k].b].push_back(k);
    }
    roots_.assign(n, false);
    std::vector<bool> reached(n, false);
    for (std::size_t r = 0; r < n; ++r) {
      if (reached[r]) continue;
      reached[r] = true;
      roots_[r] = true;
      turns_[r] = identityMatrix3();
      std::vector<std::size_t> queue{r};
      for (std::size_t q = 0; q < queue.size(); ++q) {
        const std::size_t u = queue[q];
        for (std::size_t k : tree[u]) {
          const Pair& p = pairs_[k];
          const std::size_t w = p.a == u ? p.b : p.a;
          if (reached[w]) continue;
          reached[w] = true;
          turns_[w] = p.a == u ? multiply(p.turn, turns_[u]) : multiply(transposed(p.turn), turns_[u]);
          queue.push_back(w);
        }
      }
    }
  }

  std::vector<double> misses() const {
    std::vector<double> miss(pairs_.size(), 0.0);
    for (std::size_t k = 0; k < pairs_.size(); ++k)
      if (in_[k]) miss[k] = angleBetween(multiply(pairs_[k].turn, turns_[pairs_[k].a]), turns_[pairs_[k].b]);
    return miss;
  }

  std::vector<double> inMisses(const std::vector<double>& miss) const {
    std::vector<double> out;
    for (std::size_t k = 0; k < miss.size(); ++k)
      if (in_[k]) out.push_back(miss[k]);
    return out;
  }

  const std::vector<Pair>& pairs_;
  const std::vector<bool>& in_;
  std::vector<Matrix3> turns_;
  std::vector<bool> roots_;
};

// The turn that takes the first directions onto the second, and the median miss of them. A
// few wrong points among many must not turn the pair: the fit is made again without the points
// far beyond the median.
void fitTurn(Pair& p) {
  std::vector<bool> use(p.fromA.size(), true);
  for (int round = 0; round < 3; ++round) {
    Matrix3 m{};
    for (std::size_t k = 0; k < p.fromA.size(); ++k)
      if (use[k])
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) m[3 * r + c] += p.fromB[k][r] * p.fromA[k][c];
    p.turn = nearestRotation(m);
    std::vector<double> misses;
    for (std::size_t k = 0; k < p.fromA.size(); ++k)
      misses.push_back(angleOf(rotated(p.turn, p.fromA[k]), p.fromB[k]));
    p.ownMiss = median(misses);
    const double keep = std::max(3 * p.ownMiss, 1e-4);
    std::size_t kept = 0;
    for (std::size_t k = 0; k < misses.size(); ++k) kept += (use[k] = misses[k] <= keep);
    if (kept < std::max<std::size_t>(3, misses.size() / 2)) return;
  }
}

}  // namespace

PairCheck checkPairLoops(const PanoramaData& pano) {
  PairCheck check;
  const unsigned int n = pano.getImageCount();
  if (n < 2) return check;
  const Directions directions(pano);
  // Photo pixels per radian about the photo's centre, and the longest side.
  double pixelsPerRadian = 0, side = 0;
  for (unsigned int i = 0; i < n; ++i) {
    const SrcPanoImage& image = pano.imageAt(i);
    const double hfov = image.getHFOV() * kPi / 180;
    if (hfov > 0) pixelsPerRadian = std::max(pixelsPerRadian, image.getSize().x / hfov);
    side = std::max({side, double(image.getSize().x), double(image.getSize().y)});
  }
  if (!(pixelsPerRadian > 0)) return check;

  std::map<ImagePair, Pair> byImages;
  std::vector<std::pair<unsigned int, double>> outside;
  const CPVector& points = pano.allControlPoints();
  for (unsigned int k = 0; k < points.size(); ++k) {
    const ControlPoint& cp = points[k];
    if (cp.mode != 0 || cp.autoMatched == 0 || cp.image1 == cp.image2 || cp.image1 >= n || cp.image2 >= n) continue;
    Vector v1, v2;
    if (!directions.of(cp.image1, cp.x1, cp.y1, v1) || !directions.of(cp.image2, cp.x2, cp.y2, v2)) {
      outside.push_back({k, side});
      continue;
    }
    const bool swapped = cp.image1 > cp.image2;
    Pair& p = byImages[{std::min(cp.image1, cp.image2), std::max(cp.image1, cp.image2)}];
    p.a = std::min(cp.image1, cp.image2);
    p.b = std::max(cp.image1, cp.image2);
    p.numbers.push_back(k);
    p.fromA.push_back(swapped ? v2 : v1);
    p.fromB.push_back(swapped ? v1 : v2);
  }
  std::vector<Pair> pairs;
  for (auto& entry : byImages) pairs.push_back(std::move(entry.second));

  std::vector<bool> in(pairs.size(), true);
  std::vector<double> offBy(pairs.size(), 0.0);
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    fitTurn(pairs[k]);
    // Too few points to show a turn of their own are judged by the loops alone.
    if (pairs[k].numbers.size() >= 3 && pairs[k].ownMiss * pixelsPerRadian > kOwnTurnShare * side) {
      in[k] = false;
      offBy[k] = pairs[k].ownMiss * pixelsPerRadian;
    }
  }
  const double loopBound = kLoopShare * side / pixelsPerRadian;
  for (std::size_t round = 0; round < pairs.size(); ++round) {
    LoopFit fit(pairs, in, n), plain(pairs, in, n);
    const std::vector<double> miss = fit.run(loopBound / 4);
    // A loop that a lens a little off everywhere leaves open is shared out evenly by a plain
    // mean; a wrong pair keeps the most of its loops' miss there too.
    const std::vector<double> shared = plain.run(loopBound / 4, false);
    std::vector<double> sharedKept;
    for (std::size_t k = 0; k < pairs.size(); ++k)
      if (in[k]) sharedKept.push_back(shared[k]);
    const double sharedTypical = median(sharedKept);
    std::vector<double> kept;
    for (std::size_t k = 0; k < pairs.size(); ++k)
      if (in[k]) kept.push_back(miss[k]);
    const double limit = std::max(loopBound, kTimesTypical * median(kept));
    std::size_t worst = pairs.size();
    for (std::size_t k = 0; k < pairs.size(); ++k)
      if (in[k] && miss[k] > limit && (worst == pairs.size() || miss[k] > miss[worst])) worst = k;
    if (worst < pairs.size() && !(shared[worst] > kTimesShared * sharedTypical)) worst = pairs.size();
    if (worst == pairs.size()) break;
    in[worst] = false;
    offBy[worst] = miss[worst] * pixelsPerRadian;
  }

  std::vector<std::pair<unsigned int, double>> off = outside;
  for (std::size_t k = 0; k < pairs.size(); ++k)
    if (!in[k])
      for (unsigned int number : pairs[k].numbers) off.push_back({number, offBy[k]});
  std::sort(off.begin(), off.end());
  for (const auto& [number, by] : off) {
    check.off.push_back(number);
    check.offBy.push_back(by);
  }
  return check;
}

}  // namespace ZerivBase
