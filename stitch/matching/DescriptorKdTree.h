// A kd-tree over descriptor arrays held elsewhere, with a k-nearest priority search that
// any number of threads may run at once. Construction and search follow the library that
// matching has always used, step for step and in the same floating-point order, so that
// they give the very same neighbours: the same tree (sliding-midpoint splits, the same
// in-place partition), the same visit limit, error bound and order among equal distances.
#pragma once

#include <vector>

class DescriptorKdTree {
 public:
  // Working memory of one searching thread; reused from query to query.
  struct Scratch {
    struct Entry {
      double key;
      int item;
    };
    std::vector<Entry> boxes;       // heap of cells by distance, 1-based
    std::vector<Entry> neighbours;  // the k best so far, nearest first (k + 1 slots)
  };

  // Indexes n points of dim coordinates each; the arrays must outlive the tree.
  DescriptorKdTree(const float* const* points, int n, int dim, int bucketSize = 1);

  int size() const { return n_; }
  int dimension() const { return dim_; }

  // The k nearest points to query, nearest first, stopping once more than visitLimit points
  // have been looked at (0: no limit); a cell is skipped when its distance times
  // (1 + errorBound)^2 reaches the k-th distance found. Points at distance 0 count like any
  // other. Missing neighbours get index -1 and the largest double.
  void search(const double* query, int k, int* indices, double* squaredDistances, double errorBound,
              int visitLimit, Scratch& scratch) const;

 private:
  // Two to a cache line. Nodes are stored children first, the upper child just before its
  // parent.
  struct alignas(32) Node {
    double cutVal;
    double lo, hi;  // the cell's extent along cutDim
    int cutDim;     // a leaf: ~count, its points' count
    int child;      // split: the lower child's node; leaf: its first point in index_
  };

  int build(int first, int count, std::vector<double>& lo, std::vector<double>& hi);
  void split(int first, int count, const std::vector<double>& lo, const std::vector<double>& hi,
             int& cutDim, double& cutVal, int& countLo);
  double coord(int i, int d) const { return points_[index_[i]][d]; }
  // Smallest and largest coordinate d of the points index_[first .. first + count).
  void extent(int first, int count, int d, double& mn, double& mx) const;
  // Copies the points into packed_ in leaf order.
  void packLeaves();
  // The squared distance from q to the packed point at leaf position at; once past limit,
  // some partial sum above it.
  double packedDistance(const double* q, int at, double limit) const;

  const float* const* points_;
  int n_, dim_, bucket_;
  std::vector<int> index_;  // points' numbers, partitioned into the leaves
  std::vector<Node> nodes_;
  int root_ = -1;
  std::vector<double> boxLo_, boxHi_;
  std::vector<float> packed_;  // the points in index_ order
};
