#include "kjblend/SeamSearch.h"

#include "kjblend/RowBands.h"
#include "kjblend/WindowMax.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kjblend {
namespace {

// The reduced grid has at most this many cells; a cell is a power of two pixels across.
constexpr std::uint64_t kCoarseCells = std::uint64_t(1) << 17;
// The full-scale band reaches this many cells either side of the reduced seam; a longer band
// than kMaxBandNodes pixels keeps the reduced seam.
constexpr int kBandRadius = 2;
constexpr std::uint64_t kMaxBandNodes = std::uint64_t(1) << 20;
// A step of the seam costs as much as a difference of one level; a difference costs at most
// kMaxCost, so the capacities stay small numbers.
constexpr float kStep = 4;
constexpr float kMaxCost = float(1 << 16);

constexpr std::uint8_t kOldOwn = 1, kNewOwn = 2, kBoth = 4;

// What the layers disagree on: a cell that costs more than kAboveUsual times the overlap's
// median, and at least kDisagreement (about 60 levels of the channels' sum). A layer shows a
// thing there when its mean there lies kStandsOut times as far from its mean round it as the
// other's. Forced to one layer, the cut may cost up to kForcedShare times the free one; a tie
// that forces costs kForced.
constexpr float kAboveUsual = 3, kDisagreement = 240;
constexpr double kStandsOut = 1.5;
constexpr double kForcedShare = 2;
constexpr std::int64_t kForced = std::int64_t(1) << 40;

// Off the middle of the overlap a step costs up to this much more.
constexpr float kOffCentre = 2;
// A pixel of the overlap costs up to kPreferCentre / (the overlap's shorter side) when it goes
// to the layer whose middle it lies further from: of two cuts round what the layers disagree
// on, the one that gives it to the layer that sees it nearer its middle is taken, as a camera's
// marks lie near a photo's edges. Over the side, so that it weighs as much against the seam's
// length whatever the panorama's size.
constexpr float kPreferCentre = 4000;
// Disagreements closer together than the overlap's shorter side over kGroupShare count as one
// thing to keep or to drop whole; at most kMaxGroupRadius pixels.
constexpr int kGroupShare = 64, kMaxGroupRadius = 32;
// Columns the spread takes down the overlap at once, on each thread.
constexpr int kSpreadColumns = 16;

float towardsNew(const vigra::BImage& both, const SeamCentre& centre, int x, int y) {
  if (!centre.towardsNew) return 0;
  return centre.towardsNew[std::size_t(y) * std::size_t(both.width()) + std::size_t(x)];
}

// How much the layers disagree at (x, y), a pixel both cover: colour, and gradient towards
// the next pixels that both cover.
float disagreement(const vigra::BImage& both, const LayerDifference& d, int x, int y) {
  const float* p = d.at(x, y);
  float c = std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]);
  if (x + 1 < both.width() && both(x + 1, y)) {
    const float* q = p + 3;
    c += std::fabs(q[0] - p[0]) + std::fabs(q[1] - p[1]) + std::fabs(q[2] - p[2]);
  }
  if (y + 1 < both.height() && both(x, y + 1)) {
    const float* q = d.at(x, y + 1);
    c += std::fabs(q[0] - p[0]) + std::fabs(q[1] - p[1]) + std::fabs(q[2] - p[2]);
  }
  return std::min(kMaxCost, c * d.unit);
}

// Each pixel of the overlap gets the largest disagreement within radius of it: marks a
// few pixels apart, such as the strokes of a date stamp, then hold together, and a seam cannot
// slip between them to keep some and drop the rest. Costs are never negative, so a window cut
// short by the plane's edge needs no padding. The plane is the seam's own, which is written
// only once the cut is made.
void spreadDisagreement(const vigra::BImage& both, const LayerDifference& d, int radius, FloatPlane& costs) {
  const int w = both.width(), h = both.height();
  forRowBands(h, std::size_t(w) * 4, [&](int, int y0, int y1) {
    std::vector<float> ahead(static_cast<std::size_t>(w)), behind(static_cast<std::size_t>(w));
    for (int y = y0; y < y1; ++y) {
      float* row = costs.row(y);
      for (int x = 0; x < w; ++x) row[x] = both(x, y) ? disagreement(both, d, x, y) : 0.f;
      windowMax(
          w, 1, radius, [&](int, int x) { return row[x]; }, ahead.data(), behind.data(),
          [&](int, int x) -> float& { return row[x]; });
    }
  });
  // Down the columns, a block of them at a time: the window's passes read a block's columns
  // before any of them is written.
  forRowBands((w + kSpreadColumns - 1) / kSpreadColumns, std::size_t(h) * kSpreadColumns * 4, [&](int, int b0, int b1) {
    std::vector<float> ahead(std::size_t(h) * kSpreadColumns), behind(std::size_t(h) * kSpreadColumns);
    for (int b = b0; b < b1; ++b) {
      const int x0 = b * kSpreadColumns, count = std::min(w, x0 + kSpreadColumns) - x0;
      windowMax(
          h, count, radius, [&](int i, int y) { return costs.row(y)[x0 + i]; }, ahead.data(), behind.data(),
          [&](int i, int y) -> float& { return costs.row(y)[x0 + i]; });
    }
  });
}

// What a seam pays at (x, y), a pixel both cover: the disagreement near it, and how far off
// the middle of the overlap it lies.
float pixelCost(const vigra::BImage& both, const FloatPlane& costs, const SeamCentre& centre, int x, int y) {
  return costs.row(y)[x] + kOffCentre * std::fabs(towardsNew(both, centre, x, y));
}

// A seam between two pixels of the overlap shows where neither layer continues across it: as
// little as the less different of the two.
std::int32_t edge(float a, float b) { return std::int32_t(std::lround(std::min(a, b) + kStep)); }

// What a seam costs between the overlap's pixel (x, y) and its neighbour (nx, ny) that one
// layer covers alone: the step from the other layer's pixel to that one.
float besideOwn(const LayerDifference& d, int x, int y, int nx, int ny, bool oldAlone) {
  const float* p = d.at(x, y);
  const float fresh = d.sum(x, y) + p[0] + p[1] + p[2];
  const float jump = oldAlone ? fresh - d.sum(nx, ny) : d.sum(x, y) - d.sum(nx, ny);
  return std::min(kMaxCost, std::fabs(jump) * d.unit) + kStep;
}

std::uint8_t sideOf(const vigra::BImage& oldCover, const vigra::BImage& newCover, int x, int y) {
  const bool o = oldCover(x, y) != 0, n = newCover(x, y) != 0;
  return o && n ? kBoth : o ? kOldOwn : n ? kNewOwn : 0;
}

// The capacity of an edge between two cells of the reduced grid, a cell `size` pixels wide.
std::int32_t cellEdge(const SeamSearchScratch::Cell& a, const SeamSearchScratch::Cell& b, int size) {
  const std::int64_t c = std::int64_t(size) * edge(a.cost, b.cost);
  return std::int32_t(std::min<std::int64_t>(c, std::numeric_limits<std::int32_t>::max()));
}

// What the reduced cut's labels cost, but for the lean to the layer that sees a place nearer its
// middle: the ties cut and the edges between cells of two sides.
double reducedCost(const std::vector<SeamSearchScratch::Cell>& cells, const std::vector<int>& node, int cw, int ch,
                   int size) {
  double total = 0;
  for (int cy = 0; cy < ch; ++cy)
    for (int cx = 0; cx < cw; ++cx) {
      const std::size_t i = std::size_t(cy) * std::size_t(cw) + std::size_t(cx);
      if (node[i] < 0) continue;
      const SeamSearchScratch::Cell& c = cells[i];
      total += double(std::llround(c.label ? c.toOld : c.toNew));
      for (const std::size_t j : {i + 1, i + std::size_t(cw)}) {
        if ((j == i + 1 && cx + 1 >= cw) || (j != i + 1 && cy + 1 >= ch) || node[j] < 0) continue;
        if (cells[j].label != c.label) total += double(cellEdge(c, cells[j], size));
      }
    }
  return total;
}

// Where the layers disagree at several places and the free cut shows what one layer alone
// shows at some of them from the old layer and at others from the new (a person who stands at
// one place in one photo and at another in the other), those places all go to one layer, so
// that what moved shows once: the one whose cut costs less, unless both cost far more than the
// free cut (two things that each reach into a layer's own pixels, which only the free cut
// keeps whole; a seam through what they disagree on costs far more than one round it). The
// lean to the middles does not count there: it only breaks ties. Places the free cut gives to
// the layer that shows nothing there (a mark near a photo's edge) stay as they are. What a
// layer shows at a place is told from how far its mean there lies from its mean round it;
// sample(cell, old, new) gives the layers' pixels at the middle of a cell both cover.
// Marks the cells of the places that are tied (tied); answers the layer they went to, or -1
// where the free cut stays.
template <class Sample, class Solve>
int oneSideForAll(std::vector<SeamSearchScratch::Cell>& cells, const std::vector<int>& node, int cw, int ch, int size,
                  std::vector<int>& component, Sample sample, Solve solve) {
  for (SeamSearchScratch::Cell& c : cells) c.tied = 0;
  // A disagreement: cells that cost well above the overlap's usual, which a brightness step
  // raises everywhere alike.
  std::vector<float> costs;
  for (std::size_t i = 0; i < cells.size(); ++i)
    if (node[i] >= 0) costs.push_back(cells[i].cost);
  if (costs.size() < 4) return -1;
  std::nth_element(costs.begin(), costs.begin() + std::ptrdiff_t(costs.size() / 2), costs.end());
  const float threshold = std::max(kDisagreement, kAboveUsual * costs[costs.size() / 2]);
  const auto disagrees = [&](std::size_t i) { return node[i] >= 0 && cells[i].cost > threshold; };
  component.assign(cells.size(), -1);
  std::vector<std::size_t> stack;
  std::vector<int> shownBy;  // per place: the layer whose own thing the free cut shows, or -1
  bool shown[2] = {false, false};
  // What a seam round every place would cost through pixels the layers agree on, twice over.
  double rim = 0;
  for (std::size_t start = 0; start < cells.size(); ++start) {
    if (!disagrees(start) || component[start] >= 0) continue;
    const int part = int(shownBy.size());
    int labels[2] = {0, 0};
    // The layers' means inside the place and round it.
    double inside[2][3] = {{0, 0, 0}, {0, 0, 0}}, round[2][3] = {{0, 0, 0}, {0, 0, 0}};
    int insideCount = 0, roundCount = 0;
    const auto add = [&](std::size_t i, double (*to)[3], int& count) {
      float pixels[2][3];
      if (!sample(i, pixels[0], pixels[1])) return;
      for (int l = 0; l < 2; ++l)
        for (int c = 0; c < 3; ++c) to[l][c] += double(pixels[l][c]);
      ++count;
    };
    stack.assign(1, start);
    component[start] = part;
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      ++labels[cells[i].label];
      add(i, inside, insideCount);
      const int cx = int(i % std::size_t(cw)), cy = int(i / std::size_t(cw));
      const auto visit = [&](int nx, int ny) {
        if (nx < 0 || ny < 0 || nx >= cw || ny >= ch) return;
        const std::size_t j = std::size_t(ny) * std::size_t(cw) + std::size_t(nx);
        if (!disagrees(j)) {
          rim += 2 * kStep * size;
          if (node[j] >= 0) add(j, round, roundCount);
          return;
        }
        if (component[j] >= 0) return;
        component[j] = part;
        stack.push_back(j);
      };
      visit(cx - 1, cy);
      visit(cx + 1, cy);
      visit(cx, cy - 1);
      visit(cx, cy + 1);
    }
    int thing = -1;
    if (insideCount > 0 && roundCount > 0) {
      double away[2] = {0, 0};
      for (int l = 0; l < 2; ++l)
        for (int c = 0; c < 3; ++c) away[l] += std::fabs(inside[l][c] / insideCount - round[l][c] / roundCount);
      if (away[0] > kStandsOut * away[1]) thing = 0;
      if (away[1] > kStandsOut * away[0]) thing = 1;
    }
    const int given = labels[1] == 0 ? 0 : labels[0] == 0 ? 1 : -1;
    shownBy.push_back(thing >= 0 && thing == given ? thing : -1);
    if (shownBy.back() >= 0) shown[shownBy.back()] = true;
  }
  if (!shown[0] || !shown[1]) return -1;
  for (std::size_t i = 0; i < cells.size(); ++i)
    cells[i].tied = component[i] >= 0 && shownBy[std::size_t(component[i])] >= 0;
  const double free = reducedCost(cells, node, cw, ch, size);
  std::vector<std::uint8_t> freeLabels(cells.size()), oldLabels(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) freeLabels[i] = cells[i].label;
  double cost[2];
  for (int side = 0; side < 2; ++side) {
    solve(side);
    cost[side] = reducedCost(cells, node, cw, ch, size);
    if (side == 0)
      for (std::size_t i = 0; i < cells.size(); ++i) oldLabels[i] = cells[i].label;
  }
  const int side = cost[0] <= cost[1] ? 0 : 1;
  if (cost[side] > kForcedShare * free + rim) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      cells[i].label = freeLabels[i];
      cells[i].tied = 0;
    }
    return -1;
  }
  if (side == 0)
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i].label = oldLabels[i];
  return side;
}

int cellShift(int w, int h) {
  int shift = 0;
  while (std::uint64_t((w + (1 << shift) - 1) >> shift) * std::uint64_t((h + (1 << shift) - 1) >> shift) > kCoarseCells)
    ++shift;
  return shift;
}

}  // namespace

void seamCosts(const vigra::BImage& both, const LayerDifference& difference, FloatPlane& costs) {
  const int w = both.width(), h = both.height();
  costs.resize(w, h, 1);
  const int shorter = std::max(1, std::min(w, h));
  spreadDisagreement(both, difference, std::clamp(shorter / kGroupShare, 1, kMaxGroupRadius), costs);
}

std::uint64_t seamCostsBytes(int w, int h) {
  // Each thread's rows, and the columns it takes down the overlap, ahead and behind.
  const std::uint64_t line = std::max<std::uint64_t>(std::uint64_t(std::max(0, w)), std::uint64_t(std::max(0, h)) * kSpreadColumns);
  return std::uint64_t(blendThreadCount()) * 2 * line * sizeof(float);
}

std::uint64_t seamSearchBytes(int w, int h) {
  const int shift = cellShift(w, h);
  const std::uint64_t cells = std::uint64_t((w + (1 << shift) - 1) >> shift) * std::uint64_t((h + (1 << shift) - 1) >> shift);
  const std::uint64_t plane = std::uint64_t(w) * std::uint64_t(h);
  // The band follows the reduced seam, which crosses the overlap about once, either way round.
  const std::uint64_t across = std::uint64_t(2 * kBandRadius + 1) << shift;
  const std::uint64_t band = shift > 0 ? std::min({plane, kMaxBandNodes, 2 * across * std::uint64_t(w + h)}) : 0;
  const std::uint64_t nodes = std::max(cells, band);
  // The cells with their nodes and band flags; the band's parts of rows; the cut's arrays and
  // its queues.
  const std::uint64_t segments = shift > 0 ? std::uint64_t(h) * std::uint64_t((w + (1 << shift) - 1) >> shift) : 0;
  // Beside them the places of disagreement: their parts, the costs' median, the free and the
  // forced labels, the search's stack.
  const std::uint64_t places = sizeof(int) + sizeof(float) + 2 * sizeof(std::uint8_t) + sizeof(std::size_t);
  return cells * (sizeof(SeamSearchScratch::Cell) + sizeof(int) + sizeof(std::uint8_t) + places) + segments * sizeof(int) +
         GridCut::bytesFor(nodes) + 2 * nodes * sizeof(int);
}

void searchSeam(const vigra::BImage& oldCover, const vigra::BImage& newCover, const vigra::BImage& both,
                const LayerDifference& difference, const SeamCentre& centre, FloatPlane& seam,
                SeamSearchScratch& scratch) {
  const int w = oldCover.width(), h = oldCover.height();
  vigra_precondition(newCover.size() == oldCover.size() && both.size() == oldCover.size(),
                     "searchSeam(): coverage masks differ in size");
  vigra_precondition(seam.width() == w && seam.height() == h && seam.channels() == 1,
                     "searchSeam(): the seam plane does not hold the costs");
  // Whichever way the search ends, its caller hears that the difference is free again.
  struct Release {
    const LayerDifference& d;
    bool done = false;
    void operator()() {
      if (done) return;
      done = true;
      if (d.released) d.released();
    }
    ~Release() { (*this)(); }
  } release{difference};
  const int shorter = std::max(1, std::min(w, h));
  const float prefer = kPreferCentre / float(shorter);
  const int shift = cellShift(w, h);
  const int size = 1 << shift;
  const int cw = (w + size - 1) >> shift, ch = (h + size - 1) >> shift;
  auto& cells = scratch.cells;
  cells.assign(std::size_t(cw) * std::size_t(ch), SeamSearchScratch::Cell());
  const auto cell = [&](int cx, int cy) -> SeamSearchScratch::Cell& { return cells[std::size_t(cy) * std::size_t(cw) + std::size_t(cx)]; };

  // Each cell's cost: between the mean and the largest of its pixels', so that a thin object
  // in the cell still counts.
  forRowBands(ch, std::size_t(w) * std::size_t(size) * 4, [&](int, int cy0, int cy1) {
    std::vector<float> sum(static_cast<std::size_t>(cw)), most(static_cast<std::size_t>(cw));
    std::vector<int> count(static_cast<std::size_t>(cw));
    for (int cy = cy0; cy < cy1; ++cy) {
      std::fill(sum.begin(), sum.end(), 0.f);
      std::fill(most.begin(), most.end(), 0.f);
      std::fill(count.begin(), count.end(), 0);
      for (int y = cy << shift; y < std::min(h, (cy + 1) << shift); ++y)
        for (int x = 0; x < w; ++x) {
          const int cx = x >> shift;
          const std::uint8_t side = sideOf(oldCover, newCover, x, y);
          cell(cx, cy).side |= side;
          if (side != kBoth) continue;
          const float c = pixelCost(both, seam, centre, x, y);
          const auto beside = [&](int nx, int ny) {
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) return;
            const std::uint8_t s = sideOf(oldCover, newCover, nx, ny);
            if (s == kOldOwn) cell(cx, cy).toOld += besideOwn(difference, x, y, nx, ny, true);
            if (s == kNewOwn) cell(cx, cy).toNew += besideOwn(difference, x, y, nx, ny, false);
          };
          beside(x - 1, y);
          beside(x + 1, y);
          beside(x, y - 1);
          beside(x, y + 1);
          const float t = towardsNew(both, centre, x, y);
          cell(cx, cy).preferOld += prefer * std::max(0.f, -t);
          cell(cx, cy).preferNew += prefer * std::max(0.f, t);
          sum[std::size_t(cx)] += c;
          most[std::size_t(cx)] = std::max(most[std::size_t(cx)], c);
          ++count[std::size_t(cx)];
        }
      for (int cx = 0; cx < cw; ++cx)
        if (count[std::size_t(cx)] > 0)
          cell(cx, cy).cost = (sum[std::size_t(cx)] / float(count[std::size_t(cx)]) + most[std::size_t(cx)]) / 2;
    }
  });

  // The reduced cut: a node for each cell the layers share.
  auto& node = scratch.node;
  node.assign(cells.size(), -1);
  int nodes = 0;
  for (std::size_t i = 0; i < cells.size(); ++i)
    if (cells[i].side & kBoth) node[i] = nodes++;
  GridCut& cut = scratch.cut;
  // force: -1 for the free cut; 0 or 1 ties every cell of a disagreement to the old or the new
  // layer.
  const auto solveReduced = [&](int force) {
    cut.reset(nodes);
    // Built on the threads, as the band below: each edge in the slots of its direction at its
    // two ends (right, down, left, up), and each cell's ties by its own row's band.
    forRowBands(ch, std::size_t(cw) * 8, [&](int, int cy0, int cy1) {
      for (int cy = cy0; cy < cy1; ++cy)
        for (int cx = 0; cx < cw; ++cx) {
          const std::size_t i = std::size_t(cy) * std::size_t(cw) + std::size_t(cx);
          if (node[i] < 0) continue;
          // An edge between cells stands for as many edges of pixels as a cell is wide.
          const auto link = [&](int nx, int ny, int slot) {
            if (nx >= cw || ny >= ch) return;
            const std::size_t j = std::size_t(ny) * std::size_t(cw) + std::size_t(nx);
            if (node[j] < 0) return;
            cut.setEdge(node[i], slot, node[j], slot + 2, cellEdge(cells[i], cells[j], size));
          };
          link(cx + 1, cy, 0);
          link(cx, cy + 1, 1);
          cut.addTerminal(node[i], std::llround(cells[i].toOld + cells[i].preferOld),
                          std::llround(cells[i].toNew + cells[i].preferNew));
          if (force >= 0 && cells[i].tied)
            cut.addTerminal(node[i], force == 0 ? kForced : 0, force == 1 ? kForced : 0);
        }
    });
    cut.solve();
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i].label = node[i] >= 0 && cut.sinkSide(node[i]) ? 1 : 0;
  };
  solveReduced(-1);
  // The layers' pixels at a cell's middle, or the nearest pixel of it both cover.
  const auto sample = [&](std::size_t i, float* oldPixel, float* newPixel) {
    const int cx = int(i % std::size_t(cw)), cy = int(i / std::size_t(cw));
    const int x0 = cx << shift, y0 = cy << shift, x1 = std::min(w, x0 + size), y1 = std::min(h, y0 + size);
    int x = std::min(x1 - 1, x0 + size / 2), y = std::min(y1 - 1, y0 + size / 2);
    if (!both(x, y)) {
      bool found = false;
      for (int yy = y0; yy < y1 && !found; ++yy)
        for (int xx = x0; xx < x1 && !found; ++xx)
          if (both(xx, yy)) {
            x = xx;
            y = yy;
            found = true;
          }
      if (!found) return false;
    }
    difference.old(x, y, oldPixel);
    const float* d = difference.at(x, y);
    for (int c = 0; c < 3; ++c) newPixel[c] = oldPixel[c] + d[c];
    return true;
  };
  const int force = difference.old ? oneSideForAll(cells, node, cw, ch, size, scratch.blob, sample, solveReduced) : -1;
  // The band's nodes are numbered row by row; segment[y * cw + cx] is the first node of the
  // part of row y in cell column cx (-1 where that cell is not in the band), and a row's nodes
  // are found from it without a plane of their own.
  auto& segment = scratch.segment;
  const auto bandRow = [&](int y, int* out) {
    const int* first = segment.data() + std::size_t(y) * std::size_t(cw);
    for (int cx = 0; cx < cw; ++cx) {
      const int x0 = cx << shift, x1 = std::min(w, (cx + 1) << shift);
      int n = first[cx];
      for (int x = x0; x < x1; ++x) out[x] = n >= 0 && both(x, y) ? n++ : -1;
    }
  };
  const auto writeSeam = [&](bool band) {
    forRowBands(h, std::size_t(w) * 2, [&](int, int y0, int y1) {
      std::vector<int> nodesOfRow(band ? std::size_t(w) : 0);
      for (int y = y0; y < y1; ++y) {
        float* s = seam.row(y);
        if (band) bandRow(y, nodesOfRow.data());
        for (int x = 0; x < w; ++x) {
          const std::uint8_t side = sideOf(oldCover, newCover, x, y);
          if (side != kBoth) s[x] = side == kNewOwn ? 1.f : 0.f;
          else if (band && nodesOfRow[std::size_t(x)] >= 0) s[x] = cut.sinkSide(nodesOfRow[std::size_t(x)]) ? 1.f : 0.f;
          else s[x] = cell(x >> shift, y >> shift).label;
        }
      }
    });
  };
  if (shift == 0) {
    writeSeam(false);
    return;
  }

  // The band: the cells near a place where the reduced labels change, or meet pixels that the
  // other layer covers alone.
  // On the threads: the search runs beside the bands' pyramids, and this look around every
  // cell would otherwise add to its one thread's part.
  std::vector<std::uint8_t> inBand(cells.size(), 0);
  forRowBands(ch, std::size_t(cw) * (2 * kBandRadius + 1) * (2 * kBandRadius + 1), [&](int, int cy0, int cy1) {
    for (int cy = cy0; cy < cy1; ++cy)
      for (int cx = 0; cx < cw; ++cx) {
        const std::size_t i = std::size_t(cy) * std::size_t(cw) + std::size_t(cx);
        if (node[i] < 0) continue;
        const std::uint8_t label = cells[i].label;
        bool near = false;
        for (int ny = std::max(0, cy - kBandRadius); ny <= std::min(ch - 1, cy + kBandRadius) && !near; ++ny)
          for (int nx = std::max(0, cx - kBandRadius); nx <= std::min(cw - 1, cx + kBandRadius) && !near; ++nx) {
            const SeamSearchScratch::Cell& c = cell(nx, ny);
            near = (c.side & kBoth) ? c.label != label : (c.side & (label ? kOldOwn : kNewOwn)) != 0;
          }
        inBand[i] = near;
      }
  });
  // Each row's parts counted on the threads, then moved up by the rows before.
  segment.assign(std::size_t(h) * std::size_t(cw), -1);
  std::vector<std::uint64_t> rowNodes(std::size_t(h), 0);
  forRowBands(h, std::size_t(w), [&](int, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      int* first = segment.data() + std::size_t(y) * std::size_t(cw);
      const std::uint8_t* cellsIn = inBand.data() + std::size_t(y >> shift) * std::size_t(cw);
      int n = 0;
      for (int cx = 0; cx < cw; ++cx) {
        if (!cellsIn[cx]) continue;
        first[cx] = n;
        for (int x = cx << shift; x < std::min(w, (cx + 1) << shift); ++x) n += both(x, y) ? 1 : 0;
      }
      rowNodes[std::size_t(y)] = std::uint64_t(n);
    }
  });
  std::uint64_t bandNodes = 0;
  for (std::uint64_t& n : rowNodes) {
    const std::uint64_t first = bandNodes;
    bandNodes += n;
    n = first;
  }
  if (bandNodes == 0 || bandNodes > kMaxBandNodes) {
    writeSeam(false);
    return;
  }
  forRowBands(h, std::size_t(cw), [&](int, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      int* first = segment.data() + std::size_t(y) * std::size_t(cw);
      const int before = int(rowNodes[std::size_t(y)]);
      for (int cx = 0; cx < cw; ++cx)
        if (first[cx] >= 0) first[cx] += before;
    }
  });

  // The cut at full scale: the band's edges to pixels outside it tie it to their side. Built
  // on the threads, each band of rows with three rows of node numbers at a time (the one above,
  // this one and the one below); an edge takes the slot of its direction at both its ends
  // (right, down, left, up), so no two threads write one slot.
  cut.reset(int(bandNodes));
  forRowBands(h, std::size_t(w) * 8, [&](int, int y0, int y1) {
    std::vector<int> rows(std::size_t(w) * 3, -1);
    int* above = rows.data();
    int* here = above + w;
    int* below = here + w;
    if (y0 > 0) bandRow(y0 - 1, above);
    bandRow(y0, here);
    for (int y = y0; y < y1; ++y) {
      if (y + 1 < h) bandRow(y + 1, below);
      for (int x = 0; x < w; ++x) {
        const int p = here[x];
        if (p < 0) continue;
        const float cp = pixelCost(both, seam, centre, x, y);
        if (force >= 0 && cell(x >> shift, y >> shift).tied)
          cut.addTerminal(p, force == 0 ? kForced : 0, force == 1 ? kForced : 0);
        const auto look = [&](int nx, int ny, int q, int slot) {
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) return;
          const std::uint8_t side = sideOf(oldCover, newCover, nx, ny);
          if (!side) return;
          if (side != kBoth) {
            const std::int64_t c = std::llround(besideOwn(difference, x, y, nx, ny, side == kOldOwn));
            cut.addTerminal(p, side == kOldOwn ? c : 0, side == kNewOwn ? c : 0);
            return;
          }
          if (q >= 0) {
            // Each edge once, from its left or upper end.
            if (slot < 2) cut.setEdge(p, slot, q, slot + 2, edge(cp, pixelCost(both, seam, centre, nx, ny)));
            return;
          }
          const std::int64_t c = edge(cp, pixelCost(both, seam, centre, nx, ny));
          const bool toNew = cell(nx >> shift, ny >> shift).label != 0;
          cut.addTerminal(p, toNew ? 0 : c, toNew ? c : 0);
        };
        look(x + 1, y, x + 1 < w ? here[x + 1] : -1, 0);
        look(x, y + 1, y + 1 < h ? below[x] : -1, 1);
        look(x - 1, y, x > 0 ? here[x - 1] : -1, 2);
        look(x, y - 1, y > 0 ? above[x] : -1, 3);
      }
      std::swap(above, here);
      std::swap(here, below);
    }
  });
  release();
  cut.solve();
  writeSeam(true);
}

}  // namespace kjblend
