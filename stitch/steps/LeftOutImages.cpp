/*
 * Finds the largest group and merges the members of all the others.
 */
#include "stitch/steps/LeftOutImages.h"

#include <cstddef>

std::set<unsigned> LeftOutImages(const std::vector<std::set<unsigned>>& groups) {
  if (groups.size() < 2) return {};
  std::size_t largest = 0;
  // Sizes 2, 3, 3 keep group 1, as a tie does not replace it.
  for (std::size_t g = 1; g < groups.size(); ++g)
    if (groups[g].size() > groups[largest].size()) largest = g;
  std::set<unsigned> left;
  for (std::size_t g = 0; g < groups.size(); ++g)
    if (g != largest) left.insert(groups[g].begin(), groups[g].end());
  return left;
}
