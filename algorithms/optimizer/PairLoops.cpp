#include "algorithms/optimizer/PairLoops.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <iterator>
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
constexpr double kGroupPixels = 2.0;    // how far the points of one group may miss its turn
constexpr unsigned int kSphereWidth = 36000;
constexpr double kPi = 3.14159265358979323846;

using Vector = std::array<double, 3>;
using ImagePair = std::pair<unsigned int, unsigned int>;

// Directions of photo points with every photo facing straight ahead.
class Directions {
 public:
  // hfovScale: every photo's field of view taken that much wider, to ask whether the lens
  // rather than a pair leaves a loop open.
  explicit Directions(const PanoramaData& pano, double hfovScale = 1.0) {
    PanoramaOptions options = pano.outputOptions();
    setFullSphereWidth(options, kSphereWidth);
    for (unsigned int i = 0; i < pano.getImageCount(); ++i) {
      SrcPanoImage ahead = pano.imageCopy(i);
      if (hfovScale != 1.0) ahead.setHFOV(ahead.getHFOV() * hfovScale);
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
  // Groups of its points that each agree on a turn of their own (a near post against the far
  // scene, drifting clouds against the ground): their point numbers (ascending) and turns.
  // Empty where its points are one group.
  std::vector<std::vector<unsigned int>> groupNumbers;
  std::vector<Matrix3> groupTurns;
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

  // How far each pair is from the turns the tree of the strongest pairs gives: nothing for the
  // tree's own pairs, and for each other pair how far its loop through the tree stays open.
  std::vector<double> loopGaps() {
    start();
    return misses();
  }

  // Which pairs the last start's tree holds.
  const std::vector<bool>& treePairs() const { return inTree_; }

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
    inTree_.assign(pairs_.size(), false);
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
      inTree_[k] = true;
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
  std::vector<bool> inTree_;
};

// The turn that takes the first directions onto the second, and the median miss of them. A
// few wrong points among many must not turn the pair: the fit is made again without the points
// far beyond the median. use: the points it keeps.
void fitTurnOf(Pair& p, std::vector<bool>& use) {
  use.assign(p.fromA.size(), true);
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

void fitTurn(Pair& p) {
  std::vector<bool> use;
  fitTurnOf(p, use);
}

// The turn of two point directions in each photo.
Matrix3 turnOfTwo(const Vector& a1, const Vector& b1, const Vector& a2, const Vector& b2) {
  const auto cross = [](const Vector& u, const Vector& v) {
    return Vector{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  };
  const Vector a3 = cross(a1, a2), b3 = cross(b1, b2);
  Matrix3 m{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[3 * r + c] = b1[r] * a1[c] + b2[r] * a2[c] + b3[r] * a3[c];
  return nearestRotation(m);
}

// The largest group of the given points that agree on one turn within tolerance (radians),
// tried from every two of them (a spread of them where there are many), and that turn fitted
// to the group.
std::vector<std::size_t> largestAgreeing(const Pair& p, const std::vector<std::size_t>& among, double tolerance,
                                         Matrix3& turn) {
  constexpr std::size_t kMostTries = 400;
  std::vector<std::size_t> best;
  const std::size_t n = among.size();
  const std::size_t stride = std::max<std::size_t>(1, n * (n - 1) / 2 / kMostTries);
  std::size_t tried = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      if (tried++ % stride != 0) continue;
      const std::size_t x = among[i], y = among[j];
      if (angleOf(p.fromA[x], p.fromA[y]) < 10 * tolerance) continue;  // too close to fix a turn
      const Matrix3 t = turnOfTwo(p.fromA[x], p.fromB[x], p.fromA[y], p.fromB[y]);
      std::vector<std::size_t> agree;
      for (std::size_t k : among)
        if (angleOf(rotated(t, p.fromA[k]), p.fromB[k]) <= tolerance) agree.push_back(k);
      if (agree.size() > best.size()) best = std::move(agree);
    }
  Matrix3 m{};
  for (std::size_t k : best)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[3 * r + c] += p.fromB[k][r] * p.fromA[k][c];
  turn = nearestRotation(m);
  return best;
}

// Splits a pair whose points fall in two groups of different turns, each with points enough
// to show a turn of its own.
void findGroups(Pair& p, double tolerance) {
  constexpr std::size_t kFewest = 5;
  std::vector<std::size_t> all(p.fromA.size());
  std::iota(all.begin(), all.end(), 0);
  if (all.size() < 2 * kFewest) return;
  Matrix3 first, second;
  const std::vector<std::size_t> one = largestAgreeing(p, all, tolerance, first);
  std::vector<std::size_t> rest;
  std::set_difference(all.begin(), all.end(), one.begin(), one.end(), std::back_inserter(rest));
  if (one.size() < kFewest || rest.size() < kFewest) return;
  const std::vector<std::size_t> two = largestAgreeing(p, rest, tolerance, second);
  if (two.size() < kFewest) return;
  for (const auto& [group, turn] : {std::make_pair(&one, first), std::make_pair(&two, second)}) {
    std::vector<unsigned int> numbers;
    for (std::size_t k : *group) numbers.push_back(p.numbers[k]);
    p.groupNumbers.push_back(std::move(numbers));
    p.groupTurns.push_back(turn);
  }
}

struct Pairs {
  std::vector<Pair> pairs;
  std::vector<std::pair<unsigned int, double>> outside;  // points far outside their photo
};

Pairs gatherPairs(const PanoramaData& pano, const Directions& directions, double side) {
  const unsigned int n = pano.getImageCount();
  Pairs out;
  std::map<ImagePair, Pair> byImages;
  const CPVector& points = pano.allControlPoints();
  for (unsigned int k = 0; k < points.size(); ++k) {
    const ControlPoint& cp = points[k];
    if (cp.mode != 0 || cp.autoMatched == 0 || cp.image1 == cp.image2 || cp.image1 >= n || cp.image2 >= n) continue;
    Vector v1, v2;
    if (!directions.of(cp.image1, cp.x1, cp.y1, v1) || !directions.of(cp.image2, cp.x2, cp.y2, v2)) {
      out.outside.push_back({k, side});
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
  for (auto& entry : byImages) out.pairs.push_back(std::move(entry.second));
  for (Pair& p : out.pairs) fitTurn(p);
  return out;
}

// Whether the loops through the pairs still in close: each pair that the tree of the strongest
// pairs leaves out closes its loop within the bound. Loops do not share out what a pair is
// off, so a ring that does not close shows as a whole, however many photos it has.
struct Closure {
  std::vector<double> gap;
  std::vector<bool> tree;
  std::size_t worst = 0;
  bool closes = true;
};

Closure closureOf(const std::vector<Pair>& pairs, const std::vector<bool>& in, unsigned int images,
                  double loopBound) {
  Closure c;
  LoopFit fit(pairs, in, images);
  c.gap = fit.loopGaps();
  c.tree = fit.treePairs();
  c.worst = pairs.size();
  for (std::size_t k = 0; k < pairs.size(); ++k)
    if (in[k] && (c.worst == pairs.size() || c.gap[k] > c.gap[c.worst])) c.worst = k;
  c.closes = c.worst == pairs.size() || !(c.gap[c.worst] > loopBound);
  return c;
}

// The photos round the loop that the pair worst leaves open: the pair, and the way back
// between its photos through the tree it was measured against.
std::vector<unsigned int> loopThrough(const std::vector<Pair>& pairs, const std::vector<bool>& tree,
                                      unsigned int images, std::size_t open) {
  std::vector<std::vector<unsigned int>> next(images);
  for (std::size_t k = 0; k < pairs.size(); ++k)
    if (tree[k] && k != open) {
      next[pairs[k].a].push_back(pairs[k].b);
      next[pairs[k].b].push_back(pairs[k].a);
    }
  const unsigned int from = pairs[open].b, to = pairs[open].a;
  std::vector<int> cameFrom(images, -1);
  cameFrom[from] = static_cast<int>(from);
  std::vector<unsigned int> queue{from};
  for (std::size_t q = 0; q < queue.size() && cameFrom[to] < 0; ++q)
    for (unsigned int w : next[queue[q]])
      if (cameFrom[w] < 0) {
        cameFrom[w] = static_cast<int>(queue[q]);
        queue.push_back(w);
      }
  std::vector<unsigned int> loop{pairs[open].a, pairs[open].b};
  if (cameFrom[to] < 0) return loop;
  loop.clear();
  for (unsigned int at = to; at != from; at = static_cast<unsigned int>(cameFrom[at])) loop.push_back(at);
  loop.push_back(from);
  return loop;
}

// How many pairs leave their loop open, and by how much in all beyond the bound.
std::pair<std::size_t, double> openness(const Closure& c, const std::vector<bool>& in, double loopBound) {
  std::pair<std::size_t, double> out{0, 0.0};
  for (std::size_t k = 0; k < in.size(); ++k)
    if (in[k] && c.gap[k] > loopBound) ++out.first, out.second += c.gap[k] - loopBound;
  return out;
}

// Takes out, one at a time, the pair without which the fewest loops stay open, as long as
// exactly one pair does best: a wrong pair on a loop through a second row is found so, while
// in a single ring every pair would do as well, and none is blamed. Returns the pairs taken.
std::vector<std::size_t> blameOpenLoops(const std::vector<Pair>& pairs, std::vector<bool>& in,
                                        unsigned int images, double loopBound) {
  std::vector<std::size_t> taken;
  for (;;) {
    const auto now = openness(closureOf(pairs, in, images, loopBound), in, loopBound);
    if (now.first == 0) return taken;
    std::size_t best = pairs.size();
    std::pair<std::size_t, double> bestScore{now.first, HUGE_VAL};
    bool tied = false;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      if (!in[k]) continue;
      in[k] = false;
      const auto score = openness(closureOf(pairs, in, images, loopBound), in, loopBound);
      in[k] = true;
      if (score.first >= now.first) continue;
      if (score.first < bestScore.first) {
        bestScore = score;
        best = k;
        tied = false;
      } else if (score.first == bestScore.first) {
        tied = true;
      }
    }
    if (best == pairs.size() || tied) return taken;
    in[best] = false;
    taken.push_back(best);
  }
}

// The mean of the pairs' own misses, in radians.
double meanOwnMiss(const std::vector<Pair>& pairs, const std::vector<bool>& in) {
  double sum = 0;
  int count = 0;
  for (std::size_t k = 0; k < pairs.size(); ++k)
    if (in[k] && pairs[k].numbers.size() >= 3) sum += pairs[k].ownMiss, ++count;
  return count ? sum / count : 0.0;
}

// The pairs as a field of view scale times the one given would have them, for each scale
// tried, and how open their loops are there. A lens typed wrongly leaves loops open as wrong
// pairs do; the optimiser mends the lens, and loops are judged at the lens that closes them.
struct LensTry {
  double scale = 1.0;
  Pairs pairs;
  std::pair<std::size_t, double> open;
  double ownPixels = 0;  // the pairs' own misses, in photo pixels
};

std::vector<LensTry> tryLenses(const PanoramaData& pano, const std::vector<bool>& in, double side,
                               double pixelsPerRadian, double loopBound) {
  // From well under half to well over twice the field of view given, on even ratios, and
  // finely near it, where a lens typed a little off lies.
  constexpr double kFarthest = 2.5, kNear = 0.03;
  constexpr int kSteps = 60, kNearSteps = 30;
  std::vector<double> scales;
  for (int step = -kSteps; step <= kSteps; ++step) scales.push_back(std::pow(kFarthest, double(step) / kSteps));
  for (int step = -kNearSteps; step <= kNearSteps; ++step)
    if (step != 0) scales.push_back(1.0 + kNear * step / kNearSteps);
  std::vector<LensTry> tries;
  for (const double scale : scales) {
    LensTry t;
    t.scale = scale;
    t.pairs = gatherPairs(pano, Directions(pano, t.scale), side);
    if (t.pairs.pairs.size() != in.size()) continue;
    const double bound = loopBound * t.scale;
    t.open = openness(closureOf(t.pairs.pairs, in, pano.getImageCount(), bound), in, bound);
    t.ownPixels = meanOwnMiss(t.pairs.pairs, in) * pixelsPerRadian / t.scale;
    tries.push_back(std::move(t));
  }
  return tries;
}

// The lens under which the pairs' own points agree best, the one given among equals: a lens
// typed wrongly bends every pair's points, a wrong pair's own points still agree.
const LensTry* bestLens(const std::vector<LensTry>& tries) {
  constexpr double kEqualPixels = 0.01;
  const LensTry* best = nullptr;
  for (const LensTry& t : tries)
    if (!best || t.ownPixels < best->ownPixels - kEqualPixels ||
        (t.ownPixels <= best->ownPixels + kEqualPixels && std::fabs(std::log(t.scale)) < std::fabs(std::log(best->scale))))
      best = &t;
  return best;
}

// Whether a lens closes every loop without the pairs' own points agreeing worse than at the
// lens given: a ring bent shut by a lens a little off would have them agree worse.
bool lensClosesLoops(const std::vector<LensTry>& tries, double ownAsGiven) {
  constexpr double kWorsePixels = 0.02;
  for (const LensTry& t : tries)
    if (t.open.first == 0 && t.ownPixels <= 1.5 * ownAsGiven + kWorsePixels) return true;
  return false;
}

// Pairs one of whose groups of points gives the turn that closes the loops: one at a time, the
// pair and group that leave them least open, as long as that gets better. Where every loop
// then closes, the pairs and groups taken; else none.
std::vector<std::pair<std::size_t, std::size_t>> closeWithGroups(std::vector<Pair> pairs, const std::vector<bool>& in,
                                                                 unsigned int images, double loopBound) {
  const auto score = [&](const std::vector<Pair>& now) {
    return openness(closureOf(now, in, images, loopBound), in, loopBound);
  };
  std::vector<std::pair<std::size_t, std::size_t>> taken;
  std::vector<bool> done(pairs.size(), false);
  auto now = score(pairs);
  while (now.first > 0) {
    std::pair<std::size_t, std::size_t> best{pairs.size(), 0};
    auto bestScore = now;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      if (!in[k] || done[k]) continue;
      const Matrix3 kept = pairs[k].turn;
      for (std::size_t g = 0; g < pairs[k].groupTurns.size(); ++g) {
        pairs[k].turn = pairs[k].groupTurns[g];
        const auto s = score(pairs);
        if (s < bestScore) bestScore = s, best = {k, g};
      }
      pairs[k].turn = kept;
    }
    if (best.first == pairs.size()) return {};
    pairs[best.first].turn = pairs[best.first].groupTurns[best.second];
    done[best.first] = true;
    taken.push_back(best);
    now = bestScore;
  }
  return taken;
}

// Photo pixels per radian about the photo's centre, and the longest side, of the photos.
std::pair<double, double> photoScale(const PanoramaData& pano) {
  const unsigned int n = pano.getImageCount();
  double pixelsPerRadian = 0, side = 0;
  for (unsigned int i = 0; i < n; ++i) {
    const SrcPanoImage& image = pano.imageAt(i);
    const double hfov = image.getHFOV() * kPi / 180;
    if (hfov > 0) pixelsPerRadian = std::max(pixelsPerRadian, image.getSize().x / hfov);
    side = std::max({side, double(image.getSize().x), double(image.getSize().y)});
  }
  return {pixelsPerRadian, side};
}

}  // namespace

double pairsOwnMiss(const PanoramaData& pano) {
  const unsigned int n = pano.getImageCount();
  const auto [pixelsPerRadian, side] = photoScale(pano);
  if (n < 2 || !(pixelsPerRadian > 0)) return 0.0;
  const Pairs gathered = gatherPairs(pano, Directions(pano), side);
  return meanOwnMiss(gathered.pairs, std::vector<bool>(gathered.pairs.size(), true)) * pixelsPerRadian;
}

PairCheck checkPairLoops(const PanoramaData& pano) {
  PairCheck check;
  const unsigned int n = pano.getImageCount();
  if (n < 2) return check;
  const Directions directions(pano);
  const auto [pixelsPerRadian, side] = photoScale(pano);
  if (!(pixelsPerRadian > 0)) return check;

  Pairs gathered = gatherPairs(pano, directions, side);
  std::vector<Pair>& pairs = gathered.pairs;
  for (Pair& p : pairs) findGroups(p, kGroupPixels / pixelsPerRadian);
  const std::vector<std::pair<unsigned int, double>>& outside = gathered.outside;
  std::vector<bool> in(pairs.size(), true);
  std::vector<double> offBy(pairs.size(), 0.0);
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    // Too few points to show a turn of their own are judged by the loops alone.
    if (pairs[k].numbers.size() >= 3 && pairs[k].ownMiss * pixelsPerRadian > kOwnTurnShare * side) {
      in[k] = false;
      offBy[k] = pairs[k].ownMiss * pixelsPerRadian;
    }
  }
  const double loopBound = kLoopShare * side / pixelsPerRadian;
  // Loops left open at the lens given are judged at the lens that closes the most of them.
  const Closure asMatched = closureOf(pairs, in, n, loopBound);
  if (!asMatched.closes) {
    const std::vector<LensTry> tries = tryLenses(pano, in, side, pixelsPerRadian, loopBound);
    if (const LensTry* lens = bestLens(tries))
      for (const std::size_t k : blameOpenLoops(lens->pairs.pairs, in, n, loopBound * lens->scale))
        offBy[k] = std::max(asMatched.gap[k], loopBound) * pixelsPerRadian;
  }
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

  // A loop still open that no pair could be blamed for, and that no field of view a little off
  // closes: the optimiser would bend it shut, so it is said.
  Closure closure = closureOf(pairs, in, n, loopBound);
  // Where each pair's second group of points closes the loops (the far scene behind near
  // posts, the ground under drifting clouds), its first group goes.
  std::vector<std::pair<unsigned int, double>> otherGroupsOff;
  if (!closure.closes) {
    for (const auto& [k, g] : closeWithGroups(pairs, in, n, loopBound)) {
      Pair& p = pairs[k];
      const std::vector<unsigned int>& keep = p.groupNumbers[g];
      const double by = angleBetween(p.turn, p.groupTurns[g]) * pixelsPerRadian;
      for (unsigned int number : p.numbers)
        if (!std::binary_search(keep.begin(), keep.end(), number)) otherGroupsOff.push_back({number, std::max(by, 1.0)});
      p.turn = p.groupTurns[g];
      p.numbers = keep;
    }
    if (!otherGroupsOff.empty()) closure = closureOf(pairs, in, n, loopBound);
  }
  if (!closure.closes &&
      !lensClosesLoops(tryLenses(pano, in, side, pixelsPerRadian, loopBound), meanOwnMiss(pairs, in) * pixelsPerRadian)) {
    check.openLoop = loopThrough(pairs, closure.tree, n, closure.worst);
    check.openByDegrees = closure.gap[closure.worst] * 180 / kPi;
  }

  std::vector<std::pair<unsigned int, double>> off = outside;
  off.insert(off.end(), otherGroupsOff.begin(), otherGroupsOff.end());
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
