// A candidate correspondence between key points of two images, before the geometric filter.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "stitch/zsift/KeyPoint.h"

struct PointMatch {
  double x1 = 0, y1 = 0;        // first key point's matching position
  double x2 = 0, y2 = 0;        // second key point's matching position
  double detX1 = 0, detY1 = 0;  // first key point as detected
  double detX2 = 0, detY2 = 0;
  double dist1 = 0;  // squared descriptor distance of the two
  double dist2 = 0;  // squared distance to the first point's next-nearest neighbour
  double error = 0;  // squared transfer error left by the homography filter
  boost::shared_ptr<zsift::KeyPoint> first, second;
  std::string name1, name2;

  PointMatch(const boost::shared_ptr<zsift::KeyPoint>& first,
             const boost::shared_ptr<zsift::KeyPoint>& second, double dist1, double dist2);
};

using PointMatchPtr = boost::shared_ptr<PointMatch>;
using PointMatchList = std::vector<PointMatchPtr>;

// True when a has the larger relative margin to its next-nearest neighbour.
bool compareMatchMargin(const PointMatchPtr& a, const PointMatchPtr& b);
