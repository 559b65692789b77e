/*
 * Builds a match from two key points and orders matches by distinctness.
 */
#include "stitch/matching/PointMatch.h"

PointMatch::PointMatch(const boost::shared_ptr<zsift::KeyPoint>& a,
                       const boost::shared_ptr<zsift::KeyPoint>& b, double d1, double d2)
    : x1(a->x), y1(a->y), x2(b->x), y2(b->y), detX1(a->detX), detY1(a->detY),
      detX2(b->detX), detY2(b->detY), dist1(d1), dist2(d2), first(a), second(b) {}

// Distances 100 and 300 give 0.5, ahead of 100 and 200 with 1.
bool compareMatchMargin(const PointMatchPtr& a, const PointMatchPtr& b) {
  return a->dist1 / (a->dist2 - a->dist1) < b->dist1 / (b->dist2 - b->dist1);
}
