/*
 * Decides whether two pictures show the same content by correlating their log-brightness gradients
 * in square cells. LookGradients prepares each picture once; the second is then compared either as
 * it stands or after its smoothed level has been warped into the first's frame. Both routes end in
 * the same cell sums, which are reduced to a count of textured cells and a count of alike ones.
 * The predicates at the end turn those two counts into yes or no.
 */
#include "stitch/matching/FrameAgreement.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCell = 16;              // look pixels on a cell's side
constexpr double kValidShare = 0.9;    // of a cell's pixels inside the overlap
// Also keeps the logarithm finite at grey 0, where it gives log 8, about 2.08.
constexpr float kDarkOffset = 8.f;     // keeps the logarithm of the darkest levels calm
constexpr double kStructure = 0.012;   // RMS log-gradient per look pixel in each direction
constexpr double kAlike = 0.5;         // correlation of the gradients
constexpr int kLeastCells = 4;
constexpr double kSameViewShare = 0.7;
constexpr int kLeastOverlapCells = 3;
constexpr double kOverlapShare = 0.3;

// 1-2-1 in both directions, clamped at the borders.
std::vector<float> smoothed(const std::vector<float>& in, int w, int h) {
  std::vector<float> across(in.size()), out(in.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float* row = &in[static_cast<std::size_t>(y) * w];
      across[static_cast<std::size_t>(y) * w + x] =
          (row[std::max(x - 1, 0)] + 2 * row[x] + row[std::min(x + 1, w - 1)]) * 0.25f;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto at = [&](int yy) { return across[static_cast<std::size_t>(yy) * w + x]; };
      out[static_cast<std::size_t>(y) * w + x] =
          (at(std::max(y - 1, 0)) + 2 * at(y) + at(std::min(y + 1, h - 1))) * 0.25f;
    }
  return out;
}

// Central differences; the outermost pixels lack a neighbour on one side and keep gradient 0.
void gradients(const std::vector<float>& level, int w, int h, std::vector<float>& gx,
               std::vector<float>& gy) {
  gx.assign(level.size(), 0.f);
  gy.assign(level.size(), 0.f);
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      gx[i] = (level[i + 1] - level[i - 1]) * 0.5f;
      gy[i] = (level[i + w] - level[i - w]) * 0.5f;
    }
}

struct Sums {
  double ax = 0, ay = 0, bx = 0, by = 0, cross = 0;
  int count = 0;
};

// Turns each cell's sums into a verdict. A cell of 256 pixels needs at least 231 valid ones to be
// considered.
CellAgreement judgeCells(const std::vector<Sums>& cells, int cellPixels) {
  CellAgreement out;
  const double least = kStructure * kStructure;
  for (const Sums& s : cells) {
    if (s.count < kValidShare * cellPixels) continue;
    const double n = s.count;
    // Each direction must carry structure in both photos, so a cell with a single straight
    // vertical edge, which has gradient in x only, is left out. Passing this also keeps the root
    // below from being zero.
    if (s.ax / n < least || s.ay / n < least || s.bx / n < least || s.by / n < least) continue;
    ++out.textured;
    // The quotient runs from -1 to 1 and ignores overall gradient strength, so a contrast
    // difference alone does not lower it.
    if (s.cross / std::sqrt((s.ax + s.ay) * (s.bx + s.by)) > kAlike) ++out.alike;
  }
  return out;
}

// valid: which pixels of the (possibly warped) second gradients count; empty means all.
CellAgreement compare(const LookGradients& a, const std::vector<float>& bx,
                      const std::vector<float>& by, const std::vector<char>& valid) {
  const int w = a.look().width, h = a.look().height;
  // A look of 100 x 70 pixels gives 6 x 4 cells, starting at x = 2 and y = 3.
  const int cw = w / kCell, ch = h / kCell;
  if (cw <= 0 || ch <= 0) return {};
  // The cells sit centred in the picture; the rim left over is not compared.
  const int x0 = (w - cw * kCell) / 2, y0 = (h - ch * kCell) / 2;
  std::vector<Sums> cells(static_cast<std::size_t>(cw) * ch);
  for (int y = y0; y < y0 + ch * kCell; ++y)
    for (int x = x0; x < x0 + cw * kCell; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      if (!valid.empty() && !valid[i]) continue;
      Sums& s = cells[static_cast<std::size_t>((y - y0) / kCell) * cw + (x - x0) / kCell];
      const double ax = a.gx()[i], ay = a.gy()[i];
      s.ax += ax * ax;
      s.ay += ay * ay;
      s.bx += bx[i] * bx[i];
      s.by += by[i] * by[i];
      s.cross += ax * bx[i] + ay * by[i];
      ++s.count;
    }
  return judgeCells(cells, kCell * kCell);
}

}  // namespace

// Keeps a pointer to the look, which must outlive this object; grey must hold width x height
// values.
LookGradients::LookGradients(const DetectionLook& look) : look_(&look) {
  std::vector<float> logs(look.grey.size());
  for (std::size_t i = 0; i < logs.size(); ++i) logs[i] = std::log(look.grey[i] + kDarkOffset);
  level_ = smoothed(logs, look.width, look.height);
  gradients(level_, look.width, look.height, gx_, gy_);
}

CellAgreement agreementInPlace(const LookGradients& a, const LookGradients& b) {
  // Different sizes give zero counts, which isSameView rejects, so such photos count as other
  // views.
  if (a.look().width != b.look().width || a.look().height != b.look().height) return {};
  return compare(a, b.gx(), b.gy(), {});
}

CellAgreement agreementOverOverlap(const LookGradients& a, const LookGradients& b,
                                   const DetectionMapping& aToB) {
  const int w = a.look().width, h = a.look().height;
  const int bw = b.look().width, bh = b.look().height;
  const double sa = a.look().scale, sb = b.look().scale;
  std::vector<float> warped(static_cast<std::size_t>(w) * h, 0.f);
  std::vector<char> inside(warped.size(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double u = 0, v = 0;
      // The mapping works in detection pixels, so look pixels are converted by their centres: at
      // scale 0.25, look pixel 0 becomes 1.5, the middle of detection pixels 0 to 3.
      if (!aToB((x + 0.5) / sa - 0.5, (y + 0.5) / sa - 0.5, u, v)) continue;
      u = (u + 0.5) * sb - 0.5;
      v = (v + 0.5) * sb - 0.5;
      // Written as a negation so that a NaN from the mapping is skipped too, before the casts to
      // int.
      if (!(u >= 0 && v >= 0 && u <= bw - 1 && v <= bh - 1)) continue;
      // At u = bw - 1 this gives ix = bw - 2 and fx = 1, so the last column is reached without
      // reading p[1] beyond the row.
      const int ix = std::min(static_cast<int>(u), bw - 2), iy = std::min(static_cast<int>(v), bh - 2);
      if (ix < 0 || iy < 0) continue;
      const double fx = u - ix, fy = v - iy;
      const float* p = &b.level()[static_cast<std::size_t>(iy) * bw + ix];
      warped[static_cast<std::size_t>(y) * w + x] = static_cast<float>(
          (p[0] * (1 - fx) + p[1] * fx) * (1 - fy) + (p[bw] * (1 - fx) + p[bw + 1] * fx) * fy);
      inside[static_cast<std::size_t>(y) * w + x] = 1;
    }
  std::vector<float> gx, gy;
  // Taken after the warp, so that directions and lengths are those of the first photo's frame.
  // Pixels outside the overlap still hold 0 and would make false edges along its rim; the mask
  // below excludes them.
  gradients(warped, w, h, gx, gy);
  // A gradient counts where all the pixels it is made of lie in the overlap.
  std::vector<char> valid(inside.size(), 0);
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      valid[i] = inside[i - 1] && inside[i + 1] && inside[i - w] && inside[i + w];
    }
  return compare(a, gx, gy, valid);
}

// Lack of evidence counts against: 4 textured cells must all be alike, and 6 need 5.
bool isSameView(const CellAgreement& c) {
  return c.alike >= kLeastCells && c.alike >= kSameViewShare * c.textured;
}

bool areOtherViews(const LookGradients& a, const LookGradients& b) { return !isSameView(agreementInPlace(a, b)); }

// Lack of evidence counts in favour here: with 2 textured cells or fewer the answer is true, while
// 5 need 2 alike.
bool overlapMayAgree(const CellAgreement& c) {
  return c.textured < kLeastOverlapCells || c.alike >= kOverlapShare * c.textured;
}
