// Where each panorama pixel of a row lies in the source, for the remap loop. The exact road
// runs the transform per pixel. The grid road runs it on a grid of nodes anchored to
// panorama pixels (so every stripe split gives the same result) and interpolates inside a
// cell only where that is checked to stay within 0.01 source pixels of the exact map: at test
// points inside the cell the interpolation must agree within half of that. Cells with an
// unmappable node or test point, cells whose corners spread over a quarter of
// the source, and, on a source that wraps, cells near its seam or its poles fail: they are
// split into smaller cells, and the smallest that still fail are mapped per pixel. Given the
// sampler's reach, a cell whose nodes and test points all lie beyond one side of what the
// sampler can read, by more than their own spread, counts as unmappable as a whole: a photo
// seen in a small part of the panorama costs no per-pixel transforms elsewhere. The grid is
// used for transforms that opt in (UsesCoordinateGrid); the exact road can be chosen for all
// of them with setExactCoordinateRoad(true).
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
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
// A cell interpolates its 3 x 3 nodes (corners, edge middles, centre) biquadratically, whose
// error shrinks with the cube of the cell size. Cells of 32 x 32 pixels come first; one that
// fails its checks is split into four of 16, and those into four of 8, each checked the same
// way; an 8-pixel cell that still fails is mapped per pixel. The nodes of a split cell lie on
// a 4-pixel lattice and are evaluated when a check first needs them.
template <class Transform>
class CoordinateRow {
 public:
  static constexpr int kCell = 32;
  static constexpr int kLevels = 3;  // cells of 32, 16 and 8 pixels
  static constexpr int kFineStep = (kCell >> (kLevels - 1)) / 2;  // the lattice: 4 pixels
  static constexpr int kLattice = kCell / kFineStep + 1;          // 9 x 9 nodes a cell
  static constexpr double kTestTolerance = 0.005;

  // `reach`: how far outside the source a position can still be sampled (half the kernel's
  // taps); below 0, no cell is given up as unmappable.
  CoordinateRow(const Transform& transform, int xstart, int xend, int srcWidth, int srcHeight,
                bool wrap, int reach = -1)
      : transform_(transform),
        xstart_(xstart),
        xend_(xend),
        srcWidth_(srcWidth),
        srcHeight_(srcHeight),
        wrap_(wrap),
        reach_(reach),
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
      cells_.resize(cells);
      for (int level = 0; level < kLevels; ++level) {
        const int size = kCell >> level;
        columnWeights_[level].resize(static_cast<std::size_t>(size));
        for (int k = 0; k < size; ++k)
          weights(static_cast<double>(k) / size, columnWeights_[level][static_cast<std::size_t>(k)].w);
      }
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
    const int ly = y - cellRow * kCell;
    for (int c = firstCell_; c <= lastCell_; ++c) {
      const std::size_t k = static_cast<std::size_t>(c - firstCell_);
      Cell& cell = cells_[k];
      const int x0 = c * kCell;
      if (cell.good[0] == kOutside) {
        unmapped(x0, kCell);
        continue;
      }
      if (cell.good[0]) {
        span(0, x0, ly, [&](int i, int j) -> const Node& {
          return nodes_[static_cast<std::size_t>(j)][2 * k + static_cast<std::size_t>(i)];
        });
        continue;
      }
      // Split: the 16-pixel cell of this row in each half, then its 8-pixel cells.
      const int half = kCell / 2;
      const int j1 = ly / half;
      for (int i1 = 0; i1 < 2; ++i1) {
        const unsigned char state = cell.good[1 + 2 * j1 + i1];
        if (state == kOutside) {
          unmapped(x0 + i1 * half, half);
          continue;
        }
        if (state) {
          span(1, x0 + i1 * half, ly - j1 * half, latticeAt(cell, 4 * i1, 4 * j1, 2));
          continue;
        }
        const int quarter = kCell / 4;
        const int j2 = ly / quarter;
        for (int i2 = 2 * i1; i2 < 2 * i1 + 2; ++i2) {
          const int from = x0 + i2 * quarter;
          const unsigned char fine = cell.good[5 + 4 * j2 + i2];
          if (fine == kOutside) {
            unmapped(from, quarter);
            continue;
          }
          if (fine) {
            span(2, from, ly - j2 * quarter, latticeAt(cell, 2 * i2, 2 * j2, 1));
            continue;
          }
          const int to = std::min(xend_, from + quarter);
          for (int x = std::max(xstart_, from); x < to; ++x) exact(x, y);
        }
      }
    }
  }

  // Pixel x of the row last mapped (xstart <= x < xend).
  bool mapped(int x) const { return mapped_[static_cast<std::size_t>(x - xstart_)] != 0; }
  double sourceX(int x) const { return sx_[static_cast<std::size_t>(x - xstart_)]; }
  double sourceY(int x) const { return sy_[static_cast<std::size_t>(x - xstart_)]; }
  // The same for the whole row, from xstart on.
  const double* sourceXs() const { return sx_.data(); }
  const double* sourceYs() const { return sy_.data(); }
  const unsigned char* mappedFlags() const { return mapped_.data(); }

 private:
  struct Node {
    double x = 0.0;
    double y = 0.0;
    bool ok = false;
  };
  // What the checks found for a cell: it failed (0), it is smooth, or nothing in it can be
  // sampled.
  static constexpr unsigned char kSmooth = 1;
  static constexpr unsigned char kOutside = 2;

  // One 32-pixel cell of the current cell row: the checks' results (the cell; its four
  // 16-pixel cells; its sixteen 8-pixel cells, row by row) and, once split, its lattice.
  struct Cell {
    unsigned char good[1 + 4 + 16] = {};
    Node lattice[kLattice * kLattice];
    signed char known[kLattice * kLattice] = {};  // 0: not evaluated yet
    int x0 = 0;
    int y0 = 0;
  };
  struct Weights {
    double w[3];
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

  // The lattice node (i, j) of a split cell, evaluated on first use.
  const Node& latticeNode(Cell& cell, int i, int j) const {
    const std::size_t n = static_cast<std::size_t>(j * kLattice + i);
    Node& node = cell.lattice[n];
    if (!cell.known[n]) {
      node.ok = transform_.mapImageCoordinate(node.x, node.y,
                                              static_cast<double>(cell.x0 + i * kFineStep),
                                              static_cast<double>(cell.y0 + j * kFineStep));
      cell.known[n] = 1;
    }
    return node;
  }

  // The 3 x 3 nodes of a cell inside a split one: from lattice node (i0, j0) on, `stride` apart.
  auto latticeAt(Cell& cell, int i0, int j0, int stride) const {
    return [this, &cell, i0, j0, stride](int i, int j) -> const Node& {
      return latticeNode(cell, i0 + i * stride, j0 + j * stride);
    };
  }

  // Marks the pixels of a cell's row, clipped to the row, as unmappable.
  void unmapped(int x0, int size) {
    const int from = std::max(xstart_, x0);
    const int to = std::min(xend_, x0 + size);
    if (from < to)
      std::fill(mapped_.begin() + (from - xstart_), mapped_.begin() + (to - xstart_),
                static_cast<unsigned char>(0));
  }

  // Interpolates row ly of the cell of `level` whose left edge is x0, clipped to the row.
  template <class NodeAt>
  void span(int level, int x0, int ly, NodeAt at) {
    const int size = kCell >> level;
    const int from = std::max(xstart_, x0);
    const int to = std::min(xend_, x0 + size);
    if (from >= to) return;
    double wv[3];
    weights(static_cast<double>(ly) / size, wv);
    // The cell's three node columns, interpolated down to this row.
    double qx[3];
    double qy[3];
    for (int i = 0; i < 3; ++i) {
      const Node& a = at(i, 0);
      const Node& b = at(i, 1);
      const Node& d = at(i, 2);
      qx[i] = wv[0] * a.x + wv[1] * b.x + wv[2] * d.x;
      qy[i] = wv[0] * a.y + wv[1] * b.y + wv[2] * d.y;
    }
    // Plain pointers and values, so that the stores are known not to touch what the loop reads.
    const Weights* __restrict columns = columnWeights_[level].data() + (from - x0);
    double* __restrict outX = sx_.data() + (from - xstart_);
    double* __restrict outY = sy_.data() + (from - xstart_);
    const double x0q = qx[0], x1q = qx[1], x2q = qx[2];
    const double y0q = qy[0], y1q = qy[1], y2q = qy[2];
    const int count = to - from;
    for (int k = 0; k < count; ++k) {
      const double* w = columns[k].w;
      outX[k] = w[0] * x0q + w[1] * x1q + w[2] * x2q;
      outY[k] = w[0] * y0q + w[1] * y1q + w[2] * y2q;
    }
    std::fill(mapped_.begin() + (from - xstart_), mapped_.begin() + (to - xstart_),
              static_cast<unsigned char>(1));
  }

  void fillNodeRow(std::vector<Node>& row, int nodeY) const {
    for (std::size_t k = 0; k < row.size(); ++k) {
      Node& n = row[k];
      n.ok = transform_.mapImageCoordinate(
          n.x, n.y, static_cast<double>(firstCell_ * kCell + static_cast<int>(k) * (kCell / 2)),
          static_cast<double>(nodeY) * (kCell / 2));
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
    const int y0 = cellRow * kCell;
    for (std::size_t k = 0; k < cells_.size(); ++k) {
      Cell& cell = cells_[k];
      const int x0 = (firstCell_ + static_cast<int>(k)) * kCell;
      cell.good[0] = classify(
          [&](int i, int j) -> const Node& {
            return nodes_[static_cast<std::size_t>(j)][2 * k + static_cast<std::size_t>(i)];
          },
          x0, y0, kCell);
      if (cell.good[0]) continue;
      split(cell, k, x0, y0);
    }
    cellRow_ = cellRow;
  }

  // Checks the smaller cells of cell k that failed; the lattice starts from its nine nodes.
  void split(Cell& cell, std::size_t k, int x0, int y0) {
    cell.x0 = x0;
    cell.y0 = y0;
    std::fill(std::begin(cell.known), std::end(cell.known), static_cast<signed char>(0));
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        const std::size_t n = static_cast<std::size_t>(4 * j * kLattice + 4 * i);
        cell.lattice[n] = nodes_[static_cast<std::size_t>(j)][2 * k + static_cast<std::size_t>(i)];
        cell.known[n] = 1;
      }
    const int half = kCell / 2;
    const int quarter = kCell / 4;
    for (int j1 = 0; j1 < 2; ++j1)
      for (int i1 = 0; i1 < 2; ++i1) {
        const unsigned char state = classify(latticeAt(cell, 4 * i1, 4 * j1, 2), x0 + i1 * half,
                                             y0 + j1 * half, half);
        cell.good[1 + 2 * j1 + i1] = state;
        for (int j2 = 2 * j1; j2 < 2 * j1 + 2; ++j2)
          for (int i2 = 2 * i1; i2 < 2 * i1 + 2; ++i2)
            cell.good[5 + 4 * j2 + i2] =
                state ? 0
                      : classify(latticeAt(cell, 2 * i2, 2 * j2, 1), x0 + i2 * quarter,
                                 y0 + j2 * quarter, quarter);
      }
  }

  // Smooth, outside (only with a reach) or failed; the test points are the quarter points.
  template <class NodeAt>
  unsigned char classify(NodeAt at, int cellX, int cellY, int size) const {
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        const Node& n = at(i, j);
        if (!n.ok) return 0;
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
    const bool smoothSpread = spread <= 0.25 * std::max(srcWidth_, srcHeight_);
    // The test points can only widen the box: a cell whose nodes are not outside is not.
    const bool mayBeOutside = reach_ >= 0 && outside(nullptr, nullptr, minX, maxX, minY, maxY);
    if (!smoothSpread && !mayBeOutside) return 0;
    // The seam lies at the left and right edge, the poles at the top and bottom.
    const double margin = spread + 1.0;
    const bool nearSeam = wrap_ && (minX - margin < -0.5 || maxX + margin > srcWidth_ - 0.5 ||
                                    minY - margin < -0.5 || maxY + margin > srcHeight_ - 0.5);
    if (nearSeam && !mayBeOutside) return 0;
    const double x0 = static_cast<double>(cellX);
    const double y0 = static_cast<double>(cellY);
    double ex[4];
    double ey[4];
    for (int t = 0; t < 4; ++t)
      if (!transform_.mapImageCoordinate(ex[t], ey[t], x0 + kTestU[t & 1] * size,
                                         y0 + kTestU[t >> 1] * size))
        return 0;
    if (mayBeOutside && outside(ex, ey, minX, maxX, minY, maxY)) return kOutside;
    if (!smoothSpread || nearSeam) return 0;
    for (int t = 0; t < 4; ++t) {
      double wu[3];
      double wv[3];
      weights(kTestU[t & 1], wu);
      weights(kTestU[t >> 1], wv);
      double ix = 0.0;
      double iy = 0.0;
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
          const Node& n = at(i, j);
          ix += wv[j] * wu[i] * n.x;
          iy += wv[j] * wu[i] * n.y;
        }
      if (!(std::fabs(ix - ex[t]) <= kTestTolerance && std::fabs(iy - ey[t]) <= kTestTolerance))
        return 0;
    }
    return kSmooth;
  }

  // Whether the nodes' box (given) and the test points (if any) all lie beyond one side of
  // the sampler's reach by more than their spread, so that no pixel between them is sampled.
  bool outside(const double* ex, const double* ey, double minX, double maxX, double minY,
               double maxY) const {
    for (int t = 0; ex && t < 4; ++t) {
      minX = std::min(minX, ex[t]);
      maxX = std::max(maxX, ex[t]);
      minY = std::min(minY, ey[t]);
      maxY = std::max(maxY, ey[t]);
    }
    const double margin = std::max(maxX - minX, maxY - minY) + reach_ + 1.0;
    return maxX + margin < 0.0 || minX - margin > srcWidth_ || maxY + margin < 0.0 ||
           minY - margin > srcHeight_;
  }

  static constexpr double kTestU[2] = {0.25, 0.75};

  const Transform& transform_;
  int xstart_;
  int xend_;
  double srcWidth_;
  double srcHeight_;
  bool wrap_;
  int reach_;
  bool grid_;
  int firstCell_ = 0;
  int lastCell_ = -1;
  int cellRow_ = -2147483647;
  std::vector<Node> nodes_[3];  // node rows at the top, middle and bottom of the cell row
  std::vector<Cell> cells_;
  std::vector<Weights> columnWeights_[kLevels];
  std::vector<double> sx_;
  std::vector<double> sy_;
  std::vector<unsigned char> mapped_;
};

}  // namespace vigra_ext
