// Where each panorama pixel of a row lies in the source, for the remap loop. The exact road
// runs the transform per pixel. The grid road runs it on a grid of nodes anchored to
// panorama pixels (so every stripe split gives the same result) and interpolates inside a
// cell only where that is checked to stay within 0.01 source pixels of the exact map: at test
// points inside the cell the interpolation must agree within half of that. Cells with an
// unmappable node or test point, cells whose corners spread over a quarter of
// the source, and, on a source that wraps, cells near its seam or its poles are mapped per
// pixel. The grid is used for transforms that opt in (UsesCoordinateGrid); the exact road
// can be chosen for all of them with setExactCoordinateRoad(true).
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>
#include <vector>

namespace ZerivBase {
namespace PTools {
class Transform;
}
}  // namespace ZerivBase

namespace vigra_ext {

// Transforms whose per-pixel evaluation is dear enough for the grid.
template <class Transform>
struct UsesCoordinateGrid : std::false_type {};
template <>
struct UsesCoordinateGrid<ZerivBase::PTools::Transform> : std::true_type {};

namespace detail {
inline std::atomic<bool>& exactCoordinateRoadFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}
}  // namespace detail

// Process-wide choice of the exact road, for tests and comparisons.
inline void setExactCoordinateRoad(bool exact) { detail::exactCoordinateRoadFlag().store(exact); }
inline bool exactCoordinateRoad() { return detail::exactCoordinateRoadFlag().load(); }

// Fills source positions and "mapped" flags for pixels [xstart, xend) of one row at a time.
// The grid's nodes lie every 8 panorama pixels; a cell of 16 x 16 pixels interpolates its
// 3 x 3 nodes biquadratically, whose error shrinks with the cube of the cell size.
template <class Transform>
class CoordinateRow {
 public:
  static constexpr int kCell = 16;
  static constexpr int kStep = kCell / 2;
  static constexpr double kTestTolerance = 0.005;

  CoordinateRow(const Transform& transform, int xstart, int xend, int srcWidth, int srcHeight,
                bool wrap)
      : transform_(transform),
        xstart_(xstart),
        xend_(xend),
        srcWidth_(srcWidth),
        srcHeight_(srcHeight),
        wrap_(wrap),
        grid_(UsesCoordinateGrid<Transform>::value && !exactCoordinateRoad() && xend > xstart) {
    const std::size_t n = static_cast<std::size_t>(std::max(0, xend - xstart));
    sx_.resize(n);
    sy_.resize(n);
    mapped_.resize(n);
    if (grid_) {
      firstCell_ = floorDiv(xstart, kCell);
      lastCell_ = floorDiv(xend - 1, kCell);
      const std::size_t cells = static_cast<std::size_t>(lastCell_ - firstCell_ + 1);
      for (auto& row : nodes_) row.resize(2 * cells + 1);
      good_.resize(cells);
      for (int k = 0; k < kCell; ++k) weights(static_cast<double>(k) / kCell, columnWeights_[k]);
    }
  }

  // Maps row y; the results stay valid until the next call.
  void map(int y) {
    if (!grid_) {
      for (int x = xstart_; x < xend_; ++x) exact(x, y);
      return;
    }
    const int cellRow = floorDiv(y, kCell);
    if (cellRow != cellRow_) prepareCellRow(cellRow);
    double wv[3];
    weights(static_cast<double>(y - cellRow * kCell) / kCell, wv);
    for (int c = firstCell_; c <= lastCell_; ++c) {
      const int from = std::max(xstart_, c * kCell);
      const int to = std::min(xend_, (c + 1) * kCell);
      const std::size_t k = static_cast<std::size_t>(c - firstCell_);
      if (!good_[k]) {
        for (int x = from; x < to; ++x) exact(x, y);
        continue;
      }
      // The cell's three node columns, interpolated down to this row.
      double qx[3];
      double qy[3];
      for (int i = 0; i < 3; ++i) {
        const Node& a = nodes_[0][2 * k + static_cast<std::size_t>(i)];
        const Node& b = nodes_[1][2 * k + static_cast<std::size_t>(i)];
        const Node& d = nodes_[2][2 * k + static_cast<std::size_t>(i)];
        qx[i] = wv[0] * a.x + wv[1] * b.x + wv[2] * d.x;
        qy[i] = wv[0] * a.y + wv[1] * b.y + wv[2] * d.y;
      }
      const int base = c * kCell;
      for (int x = from; x < to; ++x) {
        const std::size_t i = static_cast<std::size_t>(x - xstart_);
        const double* w = columnWeights_[x - base];
        sx_[i] = w[0] * qx[0] + w[1] * qx[1] + w[2] * qx[2];
        sy_[i] = w[0] * qy[0] + w[1] * qy[1] + w[2] * qy[2];
        mapped_[i] = 1;
      }
    }
  }

  // Pixel x of the row last mapped (xstart <= x < xend).
  bool mapped(int x) const { return mapped_[static_cast<std::size_t>(x - xstart_)] != 0; }
  double sourceX(int x) const { return sx_[static_cast<std::size_t>(x - xstart_)]; }
  double sourceY(int x) const { return sy_[static_cast<std::size_t>(x - xstart_)]; }

 private:
  struct Node {
    double x = 0.0;
    double y = 0.0;
    bool ok = false;
  };

  static int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

  // Quadratic Lagrange weights of the nodes at 0, 1/2 and 1 for position t in [0, 1].
  static void weights(double t, double* w) {
    w[0] = 2.0 * (t - 0.5) * (t - 1.0);
    w[1] = -4.0 * t * (t - 1.0);
    w[2] = 2.0 * t * (t - 0.5);
  }

  void exact(int x, int y) {
    const std::size_t i = static_cast<std::size_t>(x - xstart_);
    double sx;
    double sy;
    mapped_[i] = transform_.mapImageCoordinate(sx, sy, static_cast<double>(x), static_cast<double>(y)) ? 1 : 0;
    sx_[i] = sx;
    sy_[i] = sy;
  }

  void fillNodeRow(std::vector<Node>& row, int nodeY) const {
    for (std::size_t k = 0; k < row.size(); ++k) {
      Node& n = row[k];
      n.ok = transform_.mapImageCoordinate(
          n.x, n.y, static_cast<double>(firstCell_ * kCell + static_cast<int>(k) * kStep),
          static_cast<double>(nodeY) * kStep);
    }
  }

  void prepareCellRow(int cellRow) {
    if (cellRow == cellRow_ + 1) {
      nodes_[0].swap(nodes_[2]);  // the same points, evaluated already
    } else {
      fillNodeRow(nodes_[0], 2 * cellRow);
    }
    fillNodeRow(nodes_[1], 2 * cellRow + 1);
    fillNodeRow(nodes_[2], 2 * cellRow + 2);
    for (std::size_t k = 0; k < good_.size(); ++k) good_[k] = cellIsSmooth(k, cellRow);
    cellRow_ = cellRow;
  }

  bool cellIsSmooth(std::size_t k, int cellRow) const {
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        const Node& n = nodes_[j][2 * k + static_cast<std::size_t>(i)];
        if (!n.ok) return false;
        if (i == 0 && j == 0) {
          minX = maxX = n.x;
          minY = maxY = n.y;
        }
        minX = std::min(minX, n.x);
        maxX = std::max(maxX, n.x);
        minY = std::min(minY, n.y);
        maxY = std::max(maxY, n.y);
      }
    const double spread = std::max(maxX - minX, maxY - minY);
    if (!(spread <= 0.25 * std::max(srcWidth_, srcHeight_))) return false;
    if (wrap_) {
      // The seam lies at the left and right edge, the poles at the top and bottom.
      const double margin = spread + 1.0;
      if (minX - margin < -0.5 || maxX + margin > srcWidth_ - 0.5) return false;
      if (minY - margin < -0.5 || maxY + margin > srcHeight_ - 0.5) return false;
    }
    // Test points between the nodes: the quarter points of the cell.
    const double x0 = static_cast<double>((firstCell_ + static_cast<int>(k)) * kCell);
    const double y0 = static_cast<double>(cellRow) * kCell;
    for (double v : {0.25, 0.75}) {
      double wv[3];
      weights(v, wv);
      for (double u : {0.25, 0.75}) {
        double wu[3];
        weights(u, wu);
        double ex;
        double ey;
        if (!transform_.mapImageCoordinate(ex, ey, x0 + u * kCell, y0 + v * kCell)) return false;
        double ix = 0.0;
        double iy = 0.0;
        for (int j = 0; j < 3; ++j)
          for (int i = 0; i < 3; ++i) {
            const Node& n = nodes_[j][2 * k + static_cast<std::size_t>(i)];
            ix += wv[j] * wu[i] * n.x;
            iy += wv[j] * wu[i] * n.y;
          }
        if (!(std::fabs(ix - ex) <= kTestTolerance && std::fabs(iy - ey) <= kTestTolerance))
          return false;
      }
    }
    return true;
  }

  const Transform& transform_;
  int xstart_;
  int xend_;
  double srcWidth_;
  double srcHeight_;
  bool wrap_;
  bool grid_;
  int firstCell_ = 0;
  int lastCell_ = -1;
  int cellRow_ = -2147483647;
  std::vector<Node> nodes_[3];  // node rows at the top, middle and bottom of the cell row
  std::vector<unsigned char> good_;
  double columnWeights_[kCell][3] = {};
  std::vector<double> sx_;
  std::vector<double> sy_;
  std::vector<unsigned char> mapped_;
};

}  // namespace vigra_ext
