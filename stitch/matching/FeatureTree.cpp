#include "stitch/matching/FeatureTree.h"

#include <ANN/ANN.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

ANNkd_tree* gTree = nullptr;
int gPoints = 0;

constexpr double kMissingDistance = std::numeric_limits<float>::max();

}  // namespace

void buildFeatureTree(int visitLimit, double** points, int n, int dim) {
  deleteFeatureTree();
  annMaxPtsVisit(visitLimit);
  if (n <= 0) return;
  gTree = new ANNkd_tree(points, n, dim, 1, ANN_KD_SUGGEST);
  gPoints = n;
}

void searchFeatureTree(const double* query, int k, int* indices, double* squaredDistances,
                       double errorBound) {
  int found = 0;
  if (gTree && k > 0) {
    // The library returns points at distance 0, the query itself first of all: ask for
    // more and drop them, widening the search while zero-distance points crowd it.
    int ask = std::min(k + 1, gPoints);
    std::vector<ANNidx> idx;
    std::vector<ANNdist> dist;
    for (;;) {
      idx.assign(ask, ANN_NULL_IDX);
      dist.assign(ask, ANN_DIST_INF);
      gTree->annkPriSearch(const_cast<double*>(query), ask, idx.data(), dist.data(),
                           errorBound);
      int zeros = 0;
      found = 0;
      for (int i = 0; i < ask; ++i) {
        if (idx[i] == ANN_NULL_IDX) break;
        if (dist[i] == 0.0) {
          ++zeros;
        } else if (found < k) {
          indices[found] = idx[i];
          squaredDistances[found] = dist[i];
          ++found;
        }
      }
      if (found == k || ask >= gPoints) break;
      ask = std::min(gPoints, ask + zeros);
    }
  }
  for (int i = found; i < k; ++i) {
    indices[i] = -1;
    squaredDistances[i] = kMissingDistance;
  }
}

void deleteFeatureTree() {
  delete gTree;
  gTree = nullptr;
  gPoints = 0;
}
