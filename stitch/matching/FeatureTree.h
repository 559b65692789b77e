// The kd-tree over all key-point descriptors of a matching run. It indexes the descriptor
// arrays in place. One tree exists per process, and the library's priority search keeps
// process-wide state, so only one matching run may use it at a time.
#pragma once

// Limits the points a search visits, then builds the tree over n points of dim values.
void buildFeatureTree(int visitLimit, double** points, int n, int dim);

// The k nearest neighbours of query, nearest first; a point at distance 0 from the query
// (the query itself, or an identical descriptor) is never returned. Missing neighbours get
// index -1 and the largest float value as squared distance. Without a tree every neighbour
// is missing.
void searchFeatureTree(const double* query, int k, int* indices, double* squaredDistances,
                       double errorBound);

void deleteFeatureTree();
