/*
 * Finds nearest neighbours at non-zero distance by passing the kd-tree search to nearestNonZero,
 * which may repeat it with a larger ask. The free functions keep one tree for the process, and a
 * rebuild or delete invalidates pointers handed out earlier.
 */
#include "stitch/matching/FeatureTree.h"

#include <memory>

#include "stitch/matching/NonZeroNeighbours.h"

namespace {

std::unique_ptr<FeatureTree> gTree;

}  // namespace

FeatureTree::FeatureTree(const float* const* points, int n, int dim, int visitLimit)
    : tree_(points, n, dim, 1), visitLimit_(visitLimit) {}

void FeatureTree::search(const double* query, int k, int* indices, double* squaredDistances,
                         double errorBound) const {
  // One per thread, because concurrent searches share the tree but each writes to its scratch.
  thread_local DescriptorKdTree::Scratch scratch;
  nearestNonZero(
      [&](int ask, int* idx, double* dist) {
        tree_.search(query, ask, idx, dist, errorBound, visitLimit_, scratch);
      },
      tree_.size(), k, indices, squaredDistances);
}

void buildFeatureTree(int visitLimit, const float* const* points, int n, int dim) {
  deleteFeatureTree();
  if (n <= 0) return;
  gTree = std::make_unique<FeatureTree>(points, n, dim, visitLimit);
}

void searchFeatureTree(const double* query, int k, int* indices, double* squaredDistances,
                       double errorBound) {
  if (gTree) {
    gTree->search(query, k, indices, squaredDistances, errorBound);
    return;
  }
  // With 0 points the empty search is never called and all k slots are filled as missing.
  nearestNonZero([](int, int*, double*) {}, 0, k, indices, squaredDistances);
}

const FeatureTree* processFeatureTree() { return gTree.get(); }

void deleteFeatureTree() { gTree.reset(); }
