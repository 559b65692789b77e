/*
 * Turns a bitmap into polygons in three steps. Every side between a set and an unset pixel becomes
 * a directed edge, the edges are chained into closed loops through a table of the edges starting
 * at each corner, and each outer loop is thinned by Douglas-Peucker. The set pixel lies on the
 * same hand of every edge, and both the joining of diagonal pixels and the sign that tells outer
 * loops from holes rest on that.
 */
#include "stitch/marks/MaskOutline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace {

using ZerivBase::DoublePoint;

struct Edge {
  std::size_t from, to;
  int dir;  // 0 right, 1 down, 2 left, 3 up, on the picture
};

// Twice the area of the triangle a, b, p over its base, so the line counts as endless. A loop can
// pass one corner twice where pixels touch diagonally; a and b then coincide and the plain
// distance stands in for a division by zero.
double distanceToLine(const DoublePoint& p, const DoublePoint& a, const DoublePoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  if (length == 0) return std::hypot(p.x - a.x, p.y - a.y);
  return std::fabs(dx * (a.y - p.y) - dy * (a.x - p.x)) / length;
}

// Douglas-Peucker on the open chain first..last of points, marking the corners kept.
void simplify(const std::vector<DoublePoint>& points, std::size_t first, std::size_t last, double tolerance,
              std::vector<char>& keep) {
  std::vector<std::array<std::size_t, 2>> spans{{first, last}};
  while (!spans.empty()) {
    const auto [a, b] = spans.back();
    spans.pop_back();
    // A span without inner corners leaves worst at -1, so with a tolerance of zero or more it is
    // not split again. The ends are never marked here; that is left to the caller.
    double worst = -1;
    std::size_t at = a;
    for (std::size_t k = a + 1; k < b; ++k) {
      const double d = distanceToLine(points[k], points[a], points[b]);
      if (d > worst) {
        worst = d;
        at = k;
      }
    }
    if (worst > tolerance) {
      keep[at] = 1;
      spans.push_back({a, at});
      spans.push_back({at, b});
    }
  }
}

// Shoelace sum, the last corner joined to the first. With y running down, a single pixel walked
// clockwise gives 2 / 2 = 1, and the reverse walk -1.
double signedArea(const std::vector<DoublePoint>& loop) {
  double sum = 0;
  for (std::size_t k = 0; k < loop.size(); ++k) {
    const DoublePoint& a = loop[k];
    const DoublePoint& b = loop[(k + 1) % loop.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum / 2;
}

}  // namespace

std::vector<std::vector<DoublePoint>> OutlinesOf(const std::vector<std::uint8_t>& bitmap, int width, int height,
                                                 double tolerance) {
  std::vector<std::vector<DoublePoint>> outlines;
  if (width <= 0 || height <= 0 || bitmap.size() < static_cast<std::size_t>(width) * height) return outlines;
  // Pixels outside the picture read as unset, so an area touching the border still gets a closed
  // outline.
  const auto set = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < width && y < height && bitmap[static_cast<std::size_t>(y) * width + x];
  };
  // Each row has one corner more than it has pixels: at width 4, corner (4, 1) is 1 * 5 + 4 = 9.
  const auto vertex = [&](int x, int y) { return static_cast<std::size_t>(y) * (width + 1) + x; };
  // Each edge between a set pixel and an unset one, running clockwise round the set pixels.
  std::vector<Edge> edges;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (!set(x, y)) continue;
      if (!set(x, y - 1)) edges.push_back({vertex(x, y), vertex(x + 1, y), 0});
      if (!set(x + 1, y)) edges.push_back({vertex(x + 1, y), vertex(x + 1, y + 1), 1});
      if (!set(x, y + 1)) edges.push_back({vertex(x + 1, y + 1), vertex(x, y + 1), 2});
      if (!set(x - 1, y)) edges.push_back({vertex(x, y + 1), vertex(x, y), 3});
    }
  // A corner starts at most two edges: where two pixels touch diagonally.
  std::vector<std::array<int, 2>> starting(static_cast<std::size_t>(width + 1) * (height + 1), {-1, -1});
  for (std::size_t e = 0; e < edges.size(); ++e) {
    auto& slot = starting[edges[e].from];
    slot[slot[0] < 0 ? 0 : 1] = static_cast<int>(e);
  }
  std::vector<char> used(edges.size(), 0);
  for (std::size_t start = 0; start < edges.size(); ++start) {
    if (used[start]) continue;
    std::vector<DoublePoint> loop;
    std::size_t e = start;
    while (!used[e]) {
      used[e] = 1;
      const Edge& edge = edges[e];
      const auto& next = starting[edge.to];
      int chosen = next[0];
      if (next[1] >= 0) {
        // Diagonal neighbours are one area: the turn away from the pixel just passed.
        const int wanted = (edge.dir + 3) % 4;
        // With pixels (0, 0) and (1, 1) set, the edge going down into corner (1, 1) has dir 1, so
        // dir 0 is wanted: the top of the second pixel, not the bottom of the first.
        chosen = edges[next[0]].dir == wanted ? next[0] : next[1];
        if (used[chosen]) chosen = chosen == next[0] ? next[1] : next[0];
      }
      if (chosen < 0) break;
      if (edges[chosen].dir != edge.dir)
        loop.push_back({static_cast<double>(edge.to % (width + 1)), static_cast<double>(edge.to / (width + 1))});
      e = static_cast<std::size_t>(chosen);
    }
    // Outer outlines run clockwise on the picture (positive area); holes the other way.
    if (loop.size() < 3 || signedArea(loop) <= 0) continue;
    std::vector<char> keep(loop.size(), 0);
    std::size_t far = 0;
    double farthest = -1;
    for (std::size_t k = 1; k < loop.size(); ++k) {
      const double d = std::hypot(loop[k].x - loop[0].x, loop[k].y - loop[0].y);
      if (d > farthest) {
        farthest = d;
        far = k;
      }
    }
    keep[0] = keep[far] = 1;
    simplify(loop, 0, far, tolerance, keep);
    // Thinning needs open chains, so the loop is cut at corner 0 and the corner farthest from it.
    // With 10 corners and far = 6 this chain holds corners 6, 7, 8, 9, 0, and its inner entries 1
    // to 3 map back to 7 to 9.
    std::vector<DoublePoint> closed(loop.begin() + static_cast<std::ptrdiff_t>(far), loop.end());
    closed.push_back(loop[0]);
    std::vector<char> keepClosed(closed.size(), 0);
    simplify(closed, 0, closed.size() - 1, tolerance, keepClosed);
    for (std::size_t k = 1; k + 1 < closed.size(); ++k)
      if (keepClosed[k]) keep[far + k] = 1;
    std::vector<DoublePoint> outline;
    for (std::size_t k = 0; k < loop.size(); ++k)
      if (keep[k]) outline.push_back(loop[k]);
    // A small area can shrink to its two cut corners and is dropped: a single pixel's other
    // corners lie 0.71 from the diagonal, so it vanishes at tolerance 1 and stays at 0.5.
    if (outline.size() >= 3) outlines.push_back(std::move(outline));
  }
  return outlines;
}
