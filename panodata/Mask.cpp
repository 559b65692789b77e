#include "panodata/Mask.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ZerivBase {
namespace {

// Drops the fraction; values beyond the 32-bit range clamp, NaN gives 0 (a plain cast would
// be undefined there).
int truncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

int windingNumberOf(const std::vector<DoublePoint>& pts, double x, double y) {
  if (pts.size() < 3) return 0;
  int w = 0;
  const DoublePoint* prev = &pts.back();
  for (const DoublePoint& cur : pts) {
    const double c = (cur.x - prev->x) * (y - prev->y);
    const double d = (x - prev->x) * (cur.y - prev->y);
    if (prev->y <= y) {
      if (cur.y > y && c < d) ++w;
    } else if (cur.y <= y && c > d) {
      --w;
    }
    prev = &cur;
  }
  return w;
}

// One Sutherland-Hodgman pass against one edge of the clip rectangle.
enum class Edge { Left, Right, Top, Bottom };

bool insideEdge(const DoublePoint& p, Edge edge, double at) {
  switch (edge) {
    case Edge::Left: return at <= p.x;
    case Edge::Right: return p.x <= at;
    case Edge::Top: return at <= p.y;
    case Edge::Bottom: return p.y <= at;
  }
  return false;
}

DoublePoint edgeCrossing(const DoublePoint& p1, const DoublePoint& p2, Edge edge, double at) {
  double s = 0.0;
  double c = p1.y;
  if (p2.x != p1.x) {
    s = (p2.y - p1.y) / (p2.x - p1.x);
    c = p1.y - p1.x * s;
  }
  if (edge == Edge::Left || edge == Edge::Right) return DoublePoint(at, c + s * at);
  if (s == 0.0) return DoublePoint(p1.x, at);
  return DoublePoint((at - c) / s, at);
}

std::vector<DoublePoint> clipPolygonToEdge(const std::vector<DoublePoint>& in, Edge edge, double at) {
  if (in.size() < 3) return in;
  std::vector<DoublePoint> out;
  out.reserve(in.size() + 4);
  DoublePoint prev = in.back();
  bool prevIn = insideEdge(prev, edge, at);
  for (const DoublePoint& cur : in) {
    const bool curIn = insideEdge(cur, edge, at);
    if (curIn) {
      if (!prevIn) out.push_back(edgeCrossing(cur, prev, edge, at));
      out.push_back(cur);
    } else if (prevIn) {
      out.push_back(edgeCrossing(prev, cur, edge, at));
    }
    prev = cur;
    prevIn = curIn;
  }
  return out;
}

// Circle clipping helpers.
struct Circle {
  DoublePoint centre;
  double radius;
  bool contains(const DoublePoint& p) const { return squareDistance(centre, p) <= radius * radius; }
};

double signedAngle(const DoublePoint& u, const DoublePoint& v) {
  const double sine = (u.x * v.y - u.y * v.x) / (u.length() * v.length());
  return std::asin(std::clamp(sine, -1.0, 1.0));  // rounding must not make asin NaN
}

// Crossings of the open segment p1-p2 with the circle, nearest to p1 first.
int segmentCircleIntersections(const DoublePoint& p1, const DoublePoint& p2, const Circle& circle,
                               DoublePoint crossings[2]) {
  const DoublePoint d = p2 - p1;
  const double a = d.squareLength();
  if (a < 0.00001) return 0;
  const DoublePoint rel = p1 - circle.centre;
  const double b = d.x * rel.x + d.y * rel.y;
  const double disc = b * b - a * (rel.squareLength() - circle.radius * circle.radius);
  if (disc < 0) return 0;
  const double q = std::sqrt(disc);
  const double t1 = (q - b) / a;
  const double t2 = (-q - b) / a;
  double ts[2];
  int n = 0;
  if (t1 > 0 && t1 < 1) ts[n++] = t1;
  if (t2 > 0 && t2 < 1 && std::fabs(t2 - t1) > 0.00001) ts[n++] = t2;
  if (n == 2 && ts[1] < ts[0]) std::swap(ts[0], ts[1]);
  for (int i = 0; i < n; ++i) crossings[i] = p1 + ts[i] * d;
  return n;
}

// The crossing nearest to from. None is found when from lies on the circle itself (the search
// leaves out the segment's end points): then from is the crossing and is kept only once.
bool nearestCrossing(const DoublePoint& from, const DoublePoint& to, const Circle& circle,
                     DoublePoint& crossing) {
  DoublePoint crossings[2];
  if (segmentCircleIntersections(from, to, circle, crossings) == 0) return false;
  crossing = crossings[0];
  return true;
}

DoublePoint pointOnCircle(const Circle& circle, double angle) {
  return DoublePoint(circle.centre.x + circle.radius * std::cos(angle),
                     circle.centre.y + circle.radius * std::sin(angle));
}

double arcStep(const Circle& circle) {
  return std::min(std::atan2(5.0, circle.radius), 0.017453292519943295);
}

void appendArcPoints(std::vector<DoublePoint>& out, const DoublePoint& target, const Circle& circle,
                     bool clockwise) {
  if (out.empty() || squareDistance(out.back(), target) < 25.0) return;
  const DoublePoint& last = out.back();
  const double a1 = std::atan2(last.y - circle.centre.y, last.x - circle.centre.x);
  double a2 = std::atan2(target.y - circle.centre.y, target.x - circle.centre.x);
  const double step = arcStep(circle);
  if (clockwise) {
    while (a2 > a1) a2 -= 2 * M_PI;
    for (double a = a1 - step; a > a2; a -= step) out.push_back(pointOnCircle(circle, a));
  } else {
    while (a2 < a1) a2 += 2 * M_PI;
    for (double a = a1 + step; a < a2; a += step) out.push_back(pointOnCircle(circle, a));
  }
}

double signedArea(const std::vector<DoublePoint>& pts) {
  double area = 0.0;
  const DoublePoint* prev = &pts.back();
  for (const DoublePoint& cur : pts) {
    area += prev->x * cur.y - cur.x * prev->y;
    prev = &cur;
  }
  return area / 2.0;
}

// The whole circle, running in the same direction as the polygon it replaces, so that the
// orientation the active masks read from it stays the same.
std::vector<DoublePoint> fullCircle(const Circle& circle, bool increasingAngle) {
  std::vector<DoublePoint> out;
  const double step = arcStep(circle);
  for (double a = 0.0; a < 2 * M_PI; a += step) out.push_back(pointOnCircle(circle, a));
  if (!increasingAngle) std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

ImageMask& ImageMask::operator=(ImageMask other) {
  type_ = other.type_;
  boundingBox_ = other.boundingBox_;  // kept when the corners are empty
  setPoints(other.points_);
  imageNumber_ = other.imageNumber_;
  invert_ = other.invert_;
  return *this;
}

void ImageMask::setPoints(const std::vector<DoublePoint>& points) {
  points_ = points;
  calcBoundingBox();
}

void ImageMask::calcBoundingBox() {
  if (points_.empty()) return;
  // The first corner's box is (ix, iy, ix + 1, iy + 1): with trunc(x + 1) a corner with
  // -1 < x < 0 gave an empty box, and the next corner then discarded it.
  int left = truncToInt(points_.front().x);
  int top = truncToInt(points_.front().y);
  int right = left + 1;
  int bottom = top + 1;
  for (std::size_t i = 1; i < points_.size(); ++i) {
    const int ix = truncToInt(points_[i].x);
    const int iy = truncToInt(points_[i].y);
    left = std::min(left, ix);
    top = std::min(top, iy);
    right = std::max(right, ix + 1);
    bottom = std::max(bottom, iy + 1);
  }
  boundingBox_ = vigra::Rect2D(left - 2, top - 2, right + 2, bottom + 2);
}

int ImageMask::windingNumber(double x, double y) const { return windingNumberOf(points_, x, y); }

bool ImageMask::isInside(double x, double y) const {
  if (points_.size() < 3) return false;
  const int ix = truncToInt(x);
  const int iy = truncToInt(y);
  if (ix < boundingBox_.left() || iy < boundingBox_.top() || ix >= boundingBox_.right() ||
      iy >= boundingBox_.bottom())
    return false;
  const int w = windingNumberOf(points_, x, y);
  return invert_ ? w == 0 : w != 0;
}

bool ImageMask::clipToRect(int left, int top, int right, int bottom) {
  points_ = clipPolygonToEdge(points_, Edge::Left, left);
  points_ = clipPolygonToEdge(points_, Edge::Right, right);
  points_ = clipPolygonToEdge(points_, Edge::Top, top);
  points_ = clipPolygonToEdge(points_, Edge::Bottom, bottom);
  return points_.size() >= 3;
}

bool ImageMask::clipToCircle(double centreX, double centreY, double radius) {
  if (!(radius > 0) || points_.size() < 3) return false;
  const Circle circle{DoublePoint(centreX, centreY), radius};
  const DoublePoint& c = circle.centre;
  std::vector<DoublePoint> out;
  double sum = 0.0;  // turning collected outside the circle
  double pendingSum = 0.0;
  bool pending = false;
  DoublePoint prev = points_.back();
  bool prevIn = circle.contains(prev);
  // The first arc waits for the end: its start is the last corner of the output.
  auto arcTo = [&](const DoublePoint& target, double turning) {
    if (!out.empty()) {
      appendArcPoints(out, target, circle, turning < 0);
    } else {
      pendingSum = turning;
      pending = true;
    }
  };
  for (const DoublePoint& cur : points_) {
    const bool curIn = circle.contains(cur);
    if (curIn && prevIn) {
      out.push_back(cur);
    } else if (curIn) {
      DoublePoint entry = cur;
      const bool crossed = nearestCrossing(cur, prev, circle, entry);
      sum += signedAngle(prev - c, entry - c);
      arcTo(entry, sum);
      if (crossed) out.push_back(entry);
      out.push_back(cur);
    } else if (prevIn) {
      sum = 0.0;
      DoublePoint exit;
      if (nearestCrossing(prev, cur, circle, exit)) out.push_back(exit);
    } else {
      DoublePoint crossings[2];
      if (segmentCircleIntersections(prev, cur, circle, crossings) < 2) {
        sum += signedAngle(prev - c, cur - c);
      } else {
        arcTo(crossings[0], sum + signedAngle(prev - c, crossings[0] - c));
        out.push_back(crossings[0]);
        out.push_back(crossings[1]);
        sum = signedAngle(crossings[1] - c, cur - c);
      }
    }
    prev = cur;
    prevIn = curIn;
  }
  if (pending && out.size() >= 2) {
    const DoublePoint first = out.front();
    appendArcPoints(out, first, circle, pendingSum + sum < 0);
  }
  // Nothing inside and nothing crossing: either the polygon misses the circle or it encloses
  // all of it (a positive mask drawn around a fisheye circle), which keeps the whole circle.
  if (out.empty() && windingNumberOf(points_, centreX, centreY) != 0)
    out = fullCircle(circle, signedArea(points_) > 0);
  points_ = std::move(out);
  return points_.size() >= 3;
}

void ImageMask::subSample(double maxDistance) {
  // A distance of 0 or less (or NaN) would add corners without end.
  if (points_.size() < 3 || !(maxDistance > 0)) return;
  std::vector<DoublePoint> out;
  out.reserve(points_.size());
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const DoublePoint& p = points_[i];
    const DoublePoint& q = points_[(i + 1) % points_.size()];
    out.push_back(p);
    const double d = (q - p).length();
    if (d > maxDistance)
      for (double k = 1; k * maxDistance < d; ++k) out.push_back(p + (k * maxDistance / d) * (q - p));
  }
  points_ = std::move(out);
  calcBoundingBox();
}

int ImageMask::turningNumber() const {
  if (points_.size() < 2) return 0;
  std::vector<DoublePoint> edges;
  edges.reserve(points_.size());
  for (std::size_t i = 0; i < points_.size(); ++i)
    edges.push_back(points_[(i + 1) % points_.size()] - points_[i]);
  return windingNumberOf(edges, 0.0, 0.0);
}

}  // namespace ZerivBase
