// The search phase of matching: for every key point its nearest neighbours in the feature
// tree, and the unambiguous ones in other images as candidate matches, sorted into one
// list per ordered image pair.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "stitch/matching/PointMatch.h"
#include "stitch/zsift/KeyPoint.h"

class FeatureTree;
class WorkerTeam;
class virProgress;

class MatchTable {
 public:
  explicit MatchTable(int imageCount);

  // Matches whose first key point lies in image a and second in image b.
  PointMatchList& at(int a, int b);
  int imageCount() const { return n_; }

  // Adds the match p -> q (indices into keyPoints) unless both lie in one image or the
  // same correspondence is already recorded from the other image's side.
  void add(const std::vector<std::string>& names,
           const std::vector<boost::shared_ptr<zsift::KeyPoint>>& keyPoints, int p, int q,
           double distP, double distNext);

 private:
  int n_;
  std::vector<PointMatchList> lists_;
};

// Searches the tree, which must hold keyPoints' descriptors in the same order (none: no
// neighbours). The searches run on the team's threads; the matches are made on the calling
// thread in key-point order, so they do not depend on the team's size.
// Progress every 25 key points from start towards end - 5; a cancel ends the search and
// keeps what was found.
void searchCandidateMatches(const FeatureTree* tree, WorkerTeam& team,
                            const std::vector<std::string>& names,
                            const std::vector<boost::shared_ptr<zsift::KeyPoint>>& keyPoints,
                            MatchTable& table, int progressStart, int progressEnd,
                            virProgress* progress);

// The same on the process's feature tree and the calling thread alone.
void searchCandidateMatches(const std::vector<std::string>& names,
                            const std::vector<boost::shared_ptr<zsift::KeyPoint>>& keyPoints,
                            MatchTable& table, int progressStart, int progressEnd,
                            virProgress* progress);
