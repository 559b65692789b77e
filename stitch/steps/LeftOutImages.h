// Which photos a stitch leaves out: those outside the largest group of photos joined by
// control points. Where two groups are equally large the first holds.
#pragma once

#include <set>
#include <vector>

// Empty for a single group (or none); else every image number outside the largest group.
std::set<unsigned> LeftOutImages(const std::vector<std::set<unsigned>>& groups);
