// The kd-tree over all key-point descriptors of a matching run. It indexes the descriptor
// arrays in place. Searches of one tree may run on several threads at once.
#pragma once

#include "stitch/matching/DescriptorKdTree.h"

class FeatureTree {
 public:
  // Bucket size 1; a search looks at no more than about visitLimit points (0: no limit).
  FeatureTree(const float* const* points, int n, int dim, int visitLimit);

  int size() const { return tree_.size(); }

  // The k nearest neighbours of query, nearest first; a point at distance 0 from the query
  // (the query itself, or an identical descriptor) is never returned. Missing neighbours
  // get index -1 and the largest float value as squared distance.
  void search(const double* query, int k, int* indices, double* squaredDistances,
              double errorBound) const;

 private:
  DescriptorKdTree tree_;
  int visitLimit_;
};

// One tree for the process, for callers that do not hold their own.

// Limits the points a search visits, then builds the tree over n points of dim values.
void buildFeatureTree(int visitLimit, const float* const* points, int n, int dim);

// As FeatureTree::search on the process's tree; without a tree every neighbour is missing.
void searchFeatureTree(const double* query, int k, int* indices, double* squaredDistances,
                       double errorBound);

// The process's tree, or null.
const FeatureTree* processFeatureTree();

void deleteFeatureTree();
