#include "stitch/matching/DescriptorKdTree.h"

#include <limits>
#include <utility>

namespace {

// Sides within this fraction of the longest count as longest when choosing the cut.
constexpr double kLongSideSlack = 0.001;
constexpr double kFar = std::numeric_limits<double>::max();

}  // namespace

DescriptorKdTree::DescriptorKdTree(const float* const* points, int n, int dim, int bucketSize)
    : points_(points), n_(n > 0 ? n : 0), dim_(dim), bucket_(bucketSize < 1 ? 1 : bucketSize) {
  index_.resize(n_);
  for (int i = 0; i < n_; ++i) index_[i] = i;
  if (n_ == 0) return;
  // The enclosing box of the points is the root cell.
  boxLo_.resize(dim_);
  boxHi_.resize(dim_);
  for (int d = 0; d < dim_; ++d) extent(0, n_, d, boxLo_[d], boxHi_[d]);
  nodes_.reserve(2 * static_cast<std::size_t>(n_));
  std::vector<double> lo = boxLo_, hi = boxHi_;
  root_ = build(0, n_, lo, hi);
  packLeaves();
}

void DescriptorKdTree::packLeaves() {
  // In leaf order neighbouring cells' points lie together.
  packed_.resize(static_cast<std::size_t>(n_) * dim_);
  for (int i = 0; i < n_; ++i)
    for (int d = 0; d < dim_; ++d)
      packed_[static_cast<std::size_t>(i) * dim_ + d] = points_[index_[i]][d];
}

double DescriptorKdTree::packedDistance(const double* q, int at, double limit) const {
  // Squares in blocks, added one by one in dimension order as before; since every term is
  // at least zero the sum only grows, so testing the limit once a block decides as the
  // test after every term did.
  constexpr int kBlock = 8;
  const float* p = packed_.data() + static_cast<std::size_t>(at) * dim_;
  double dist = 0;
  int d = 0;
  for (; d + kBlock <= dim_; d += kBlock) {
    double sq[kBlock];
    for (int j = 0; j < kBlock; ++j) {
      const double t = q[d + j] - static_cast<double>(p[d + j]);
      sq[j] = t * t;
    }
    for (int j = 0; j < kBlock; ++j) dist = dist + sq[j];
    if (dist > limit) return dist;
  }
  for (; d < dim_; ++d) {
    const double t = q[d] - static_cast<double>(p[d]);
    dist = dist + t * t;
  }
  return dist;
}

void DescriptorKdTree::extent(int first, int count, int d, double& mn, double& mx) const {
  mn = mx = coord(first, d);
  for (int i = 1; i < count; ++i) {
    const double c = coord(first + i, d);
    if (c < mn)
      mn = c;
    else if (c > mx)
      mx = c;
  }
}

int DescriptorKdTree::build(int first, int count, std::vector<double>& lo,
                            std::vector<double>& hi) {
  if (count <= bucket_) {
    if (count == 0) return -1;
    nodes_.push_back(Node{0.0, 0.0, 0.0, ~count, first});
    return static_cast<int>(nodes_.size()) - 1;
  }
  int cd = 0, countLo = 0;
  double cv = 0.0;
  split(first, count, lo, hi, cd, cv, countLo);
  // The sliding cut leaves points on both sides, so both cells are nodes, and the upper one,
  // built last, lies just before this one.
  const double lv = lo[cd], hv = hi[cd];
  hi[cd] = cv;
  const int below = build(first, countLo, lo, hi);
  hi[cd] = hv;
  lo[cd] = cv;
  build(first + countLo, count - countLo, lo, hi);
  lo[cd] = lv;
  nodes_.push_back(Node{cv, lv, hv, cd, below});
  return static_cast<int>(nodes_.size()) - 1;
}

// Sliding midpoint: halve the longest side of the cell (of the near-longest sides, the one
// along which the points spread most); when all points lie on one side of the midpoint the
// cut slides to the nearest of them, so that no cell is empty.
void DescriptorKdTree::split(int first, int count, const std::vector<double>& lo,
                             const std::vector<double>& hi, int& cutDim, double& cutVal,
                             int& countLo) {
  double maxLength = hi[0] - lo[0];
  for (int d = 1; d < dim_; ++d) {
    const double length = hi[d] - lo[d];
    if (length > maxLength) maxLength = length;
  }
  double maxSpread = -1;
  for (int d = 0; d < dim_; ++d) {
    if ((hi[d] - lo[d]) >= (1 - kLongSideSlack) * maxLength) {
      double mn, mx;
      extent(first, count, d, mn, mx);
      const double spread = mx - mn;
      if (spread > maxSpread) {
        maxSpread = spread;
        cutDim = d;
      }
    }
  }
  const int cd = cutDim;
  const double ideal = (lo[cd] + hi[cd]) / 2;
  double mn, mx;
  extent(first, count, cd, mn, mx);
  if (ideal < mn)
    cutVal = mn;
  else if (ideal > mx)
    cutVal = mx;
  else
    cutVal = ideal;

  // Partition in place: below the cut, on it, above it.
  int* idx = index_.data() + first;
  auto at = [&](int i) { return points_[idx[i]][cd]; };
  int l = 0, r = count - 1;
  for (;;) {
    while (l < count && at(l) < cutVal) ++l;
    while (r >= 0 && at(r) >= cutVal) --r;
    if (l > r) break;
    std::swap(idx[l], idx[r]);
    ++l;
    --r;
  }
  const int br1 = l;
  r = count - 1;
  for (;;) {
    while (l < count && at(l) <= cutVal) ++l;
    while (r >= br1 && at(r) > cutVal) --r;
    if (l > r) break;
    std::swap(idx[l], idx[r]);
    ++l;
    --r;
  }
  const int br2 = l;

  if (ideal < mn)
    countLo = 1;
  else if (ideal > mx)
    countLo = count - 1;
  else if (br1 > count / 2)
    countLo = br1;
  else if (br2 < count / 2)
    countLo = br2;
  else
    countLo = count / 2;
}

void DescriptorKdTree::search(const double* q, int k, int* indices, double* dists,
                              double errorBound, int visitLimit, Scratch& s) const {
  if (k <= 0) return;
  const double maxErr = (1.0 + errorBound) * (1.0 + errorBound);

  // The k best so far: insertion after equal keys keeps the first found first.
  s.neighbours.resize(static_cast<std::size_t>(k) + 1);
  Scratch::Entry* best = s.neighbours.data();
  int found = 0;
  auto kthDist = [&] { return found == k ? best[k - 1].key : kFar; };
  auto keep = [&](double key, int item) {
    int i = found;
    for (; i > 0; --i) {
      if (best[i - 1].key > key)
        best[i] = best[i - 1];
      else
        break;
    }
    best[i] = {key, item};
    if (found < k) ++found;
  };

  // Cells waiting to be looked at, as a binary heap; a new cell goes below equal keys.
  std::vector<Scratch::Entry>& heap = s.boxes;
  heap.resize(1);
  int queued = 0;
  auto push = [&](double key, int item) {
    ++queued;
    if (static_cast<int>(heap.size()) <= queued) heap.resize(static_cast<std::size_t>(queued) * 2);
    int r = queued;
    while (r > 1) {
      const int p = r / 2;
      if (heap[p].key <= key) break;
      heap[r] = heap[p];
      r = p;
    }
    heap[r] = {key, item};
  };
  auto pop = [&](double& key, int& item) {
    key = heap[1].key;
    item = heap[1].item;
    const double last = heap[queued--].key;
    int p = 1, r = 2;
    while (r <= queued) {
      if (r < queued && heap[r].key > heap[r + 1].key) ++r;
      if (last <= heap[r].key) break;
      heap[p] = heap[r];
      p = r;
      r = p << 1;
    }
    heap[p] = heap[queued + 1];
  };

  if (root_ >= 0) {
    double rootDist = 0.0;
    for (int d = 0; d < dim_; ++d) {
      if (q[d] < boxLo_[d]) {
        const double t = boxLo_[d] - q[d];
        rootDist = rootDist + t * t;
      } else if (q[d] > boxHi_[d]) {
        const double t = q[d] - boxHi_[d];
        rootDist = rootDist + t * t;
      }
    }
    push(rootDist, root_);
  }

  int visited = 0;
  while (queued > 0 && !(visitLimit != 0 && visited > visitLimit)) {
    double boxDist;
    int node;
    pop(boxDist, node);
    if (boxDist * maxErr >= kthDist()) break;
    // Down to the leaf on the query's side; the far side of each cut waits in the heap.
    while (node >= 0 && nodes_[node].cutDim >= 0) {
      const Node& n = nodes_[node];
      const int above = node - 1;
      const double qc = q[n.cutDim];
      const double cutDiff = qc - n.cutVal;
      if (cutDiff < 0) {
        double boxDiff = n.lo - qc;
        if (boxDiff < 0) boxDiff = 0;
        const double farDist = boxDist + (cutDiff * cutDiff - boxDiff * boxDiff);
        __builtin_prefetch(&nodes_[above]);
        push(farDist, above);
        node = n.child;
      } else {
        double boxDiff = qc - n.hi;
        if (boxDiff < 0) boxDiff = 0;
        const double farDist = boxDist + (cutDiff * cutDiff - boxDiff * boxDiff);
        __builtin_prefetch(&nodes_[n.child]);
        push(farDist, n.child);
        node = above;
      }
    }
    if (node < 0) continue;
    const Node& leaf = nodes_[node];
    double limit = kthDist();
    const int count = ~leaf.cutDim;
    for (int i = 0; i < count; ++i) {
      const int item = index_[leaf.child + i];
      const double dist = packedDistance(q, leaf.child + i, limit);
      if (!(dist > limit)) {
        keep(dist, item);
        limit = kthDist();
      }
    }
    visited += count;
  }

  for (int i = 0; i < k; ++i) {
    indices[i] = i < found ? best[i].item : -1;
    dists[i] = i < found ? best[i].key : kFar;
  }
}
