#include "stitch/marks/CameraMarks.h"

#include "algorithms/PTools/Transform.h"
#include "algorithms/overlap/SphereFootprint.h"
#include "panodata/PanoramaData.h"
#include "photos/DetectionLook.h"
#include "platform/processors.h"
#include "stitch/WorkerTeam.h"
#include "stitch/matching/FrameAgreement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

using ZerivBase::Photometric::SamplePicture;
using Bitmap = std::vector<std::uint8_t>;

constexpr int kSphereWidth = 3600;
constexpr int kThreads = 4;      // the search is a small part of a stitch
constexpr int kLeastViews = 3;
constexpr std::size_t kConsensusViews = 10;  // two views agree by chance too often to tell a mark
constexpr int kLookStep = 4;             // picture pixels per look pixel when views are told apart
constexpr float kLogOffset = 1.f / 64;   // keeps the logarithm of the darkest levels calm
constexpr float kSameColour = 0.05f;     // largest channel difference of photos that agree
constexpr int kDetailRadius = 8;         // of the box the local detail is taken against
constexpr float kSignedDetail = 0.05f;  // a view shows the detail the others agree on
constexpr float kLeastDetail = 0.15f;    // detail a mark shows; a clear sky has none
constexpr double kAgreeShare = 0.75;     // of the views that agree at a mark's pixel
constexpr int kGroupRadius = 2;          // candidates this near are one area (a stamp's digits)
constexpr float kDiffers = 0.2f;         // log difference from what another photo shows there
constexpr float kCompareOffset = 0.08f;  // so that noise in the darks does not pass for a difference
constexpr int kOffsetStep = 12;          // grid of a pair's brightness offset
constexpr std::size_t kLeastOffsetSamples = 20;
constexpr std::size_t kSamplesPerArea = 1000;  // per photo: enough to judge an area
constexpr int kLeastCompared = 2;
constexpr double kFixedPoint = 3.0;  // a spot this near its own pixel in another view: the views' common axis
constexpr double kStructuredShare = 0.15;
constexpr double kEveryView = 0.97;
constexpr float kPaletteSpread = 0.08f;  // a one-coloured mark (a stamp) is found in full by its colour
constexpr float kPaletteMatch = 0.14f;
constexpr int kLeastMarkPixels = 6;
constexpr int kLeastAreaPixels = 4;

struct Frame {
  int w = 0, h = 0;
  std::size_t size() const { return static_cast<std::size_t>(w) * h; }
};

// Square dilation by radius, separable.
Bitmap dilated(const Bitmap& in, const Frame& f, int radius) {
  if (radius <= 0) return in;
  Bitmap across(in.size(), 0), out(in.size(), 0);
  for (int y = 0; y < f.h; ++y) {
    const std::uint8_t* row = &in[static_cast<std::size_t>(y) * f.w];
    int last = -radius - 1;  // the last set pixel seen left of x + radius
    for (int x = 0; x < f.w + radius; ++x) {
      if (x < f.w && row[x]) last = x;
      const int at = x - radius;
      if (at >= 0 && at < f.w && x - last <= 2 * radius) across[static_cast<std::size_t>(y) * f.w + at] = 1;
    }
  }
  for (int x = 0; x < f.w; ++x) {
    int last = -radius - 1;
    for (int y = 0; y < f.h + radius; ++y) {
      if (y < f.h && across[static_cast<std::size_t>(y) * f.w + x]) last = y;
      const int at = y - radius;
      if (at >= 0 && at < f.h && y - last <= 2 * radius) out[static_cast<std::size_t>(at) * f.w + x] = 1;
    }
  }
  return out;
}

// 8-connected areas of set pixels: a label per pixel (-1 where unset) and the count of areas.
int labelAreas(const Bitmap& in, const Frame& f, std::vector<int>& label) {
  label.assign(in.size(), -1);
  int count = 0;
  std::vector<std::size_t> stack;
  for (std::size_t start = 0; start < in.size(); ++start) {
    if (!in[start] || label[start] >= 0) continue;
    label[start] = count;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::size_t k = stack.back();
      stack.pop_back();
      const int x = static_cast<int>(k % f.w), y = static_cast<int>(k / f.w);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= f.w || ny >= f.h) continue;
          const std::size_t n = static_cast<std::size_t>(ny) * f.w + nx;
          if (in[n] && label[n] < 0) {
            label[n] = count;
            stack.push_back(n);
          }
        }
    }
    ++count;
  }
  return count;
}

// For each area, the judged area whose pixels lie nearest to its own within radius (square
// steps), or -1.
std::vector<int> nearestJudged(const Bitmap& candidate, const std::vector<int>& area, const std::vector<char>& judged,
                               int radius, int width) {
  const std::size_t size = candidate.size();
  const int height = static_cast<int>(size / width);
  std::vector<int> from(size, -1), distance(size, -1);
  std::vector<std::size_t> ring;
  for (std::size_t k = 0; k < size; ++k)
    if (candidate[k] && judged[area[k]]) {
      from[k] = area[k];
      distance[k] = 0;
      ring.push_back(k);
    }
  for (int step = 1; step <= radius && !ring.empty(); ++step) {
    std::vector<std::size_t> next;
    for (std::size_t k : ring) {
      const int x = static_cast<int>(k % width), y = static_cast<int>(k / width);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const std::size_t n = static_cast<std::size_t>(ny) * width + nx;
          if (distance[n] >= 0) continue;
          distance[n] = step;
          from[n] = from[k];
          next.push_back(n);
        }
    }
    ring = std::move(next);
  }
  std::vector<int> nearest(judged.size(), -1), best(judged.size(), radius + 1);
  for (std::size_t k = 0; k < size; ++k) {
    if (!candidate[k] || judged[area[k]] || from[k] < 0) continue;
    if (distance[k] < best[area[k]]) {
      best[area[k]] = distance[k];
      nearest[area[k]] = from[k];
    }
  }
  return nearest;
}

// Log grey less its mean over a box: what a mark shows whatever the exposure.
std::vector<float> detailOf(const SamplePicture& p, const Frame& f) {
  std::vector<double> sum((f.w + 1) * static_cast<std::size_t>(f.h + 1), 0.0);
  std::vector<float> level(f.size());
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x) {
      const float* v = p.at(x, y);
      level[static_cast<std::size_t>(y) * f.w + x] = std::log(0.25f * v[0] + 0.5f * v[1] + 0.25f * v[2] + kLogOffset);
    }
  const auto S = [&](int x, int y) -> double& { return sum[static_cast<std::size_t>(y) * (f.w + 1) + x]; };
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x)
      S(x + 1, y + 1) = level[static_cast<std::size_t>(y) * f.w + x] + S(x, y + 1) + S(x + 1, y) - S(x, y);
  std::vector<float> detail(f.size());
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x) {
      const int x0 = std::max(0, x - kDetailRadius), x1 = std::min(f.w, x + kDetailRadius + 1);
      const int y0 = std::max(0, y - kDetailRadius), y1 = std::min(f.h, y + kDetailRadius + 1);
      const double mean = (S(x1, y1) - S(x0, y1) - S(x1, y0) + S(x0, y0)) / ((x1 - x0) * (y1 - y0));
      detail[static_cast<std::size_t>(y) * f.w + x] = level[static_cast<std::size_t>(y) * f.w + x] - static_cast<float>(mean);
    }
  return detail;
}

DetectionLook lookOf(const SamplePicture& p, const Frame& f) {
  DetectionLook look;
  look.width = f.w / kLookStep;
  look.height = f.h / kLookStep;
  look.grey.resize(static_cast<std::size_t>(look.width) * look.height);
  for (int y = 0; y < look.height; ++y)
    for (int x = 0; x < look.width; ++x) {
      float sum = 0;
      for (int dy = 0; dy < kLookStep; ++dy)
        for (int dx = 0; dx < kLookStep; ++dx) {
          const float* v = p.at(x * kLookStep + dx, y * kLookStep + dy);
          sum += 0.25f * v[0] + 0.5f * v[1] + 0.25f * v[2];
        }
      look.grey[static_cast<std::size_t>(y) * look.width + x] = 255.f * sum / (kLookStep * kLookStep);
    }
  return look;
}

// One photo of each view: a bracket shot on a tripod agrees with itself at every pixel and says
// nothing of the camera.
std::vector<unsigned> distinctViews(const std::vector<unsigned>& photos,
                                    const std::vector<const SamplePicture*>& pictures, const Frame& f) {
  std::vector<DetectionLook> looks;
  std::vector<std::unique_ptr<LookGradients>> gradients;
  looks.reserve(photos.size());
  for (unsigned i : photos) looks.push_back(lookOf(*pictures[i], f));
  std::vector<unsigned> views;
  std::vector<std::size_t> viewLook;
  gradients.resize(photos.size());
  WorkerTeam team(std::max(1, std::min(kThreads, platform::processorCount())));
  team.forChunks(0, static_cast<int>(photos.size()), 1, [&](int lo, int hi) {
    for (int k = lo; k < hi; ++k) gradients[k] = std::make_unique<LookGradients>(looks[k]);
  });
  for (std::size_t k = 0; k < photos.size(); ++k) {
    bool seen = false;
    for (std::size_t v : viewLook)
      if (!areOtherViews(*gradients[k], *gradients[v])) {
        seen = true;
        break;
      }
    if (seen) continue;
    views.push_back(photos[k]);
    viewLook.push_back(k);
  }
  return views;
}

// A photo placed on the sphere: its transforms, where it is usable, and the cone it covers.
struct Placed {
  ZerivBase::PTools::Transform toSphere, fromSphere;
  Bitmap usable;
  vigra::Rect2D crop;
  int cropMode = 0;
  vigra::Size2D size;
  ZerivBase::SphereFootprint footprint;
};

std::array<float, 3> logColour(const SamplePicture& p, int x, int y) {
  const float* v = p.at(x, y);
  return {std::log(v[0] + kCompareOffset), std::log(v[1] + kCompareOffset), std::log(v[2] + kCompareOffset)};
}

// Bilinear, clamped to the picture.
std::array<float, 3> logColourAt(const SamplePicture& p, double x, double y) {
  x = std::clamp(x, 0.0, p.width - 1.001);
  y = std::clamp(y, 0.0, p.height - 1.001);
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const float fx = static_cast<float>(x - x0), fy = static_cast<float>(y - y0);
  const float *a = p.at(x0, y0), *b = p.at(x0 + 1, y0), *c = p.at(x0, y0 + 1), *d = p.at(x0 + 1, y0 + 1);
  std::array<float, 3> out{};
  for (int k = 0; k < 3; ++k)
    out[k] = std::log((1 - fy) * ((1 - fx) * a[k] + fx * b[k]) + fy * ((1 - fx) * c[k] + fx * d[k]) + kCompareOffset);
  return out;
}

class Finder {
 public:
  Finder(const ZerivBase::PanoramaData& pano, const std::vector<const SamplePicture*>& pictures)
      : m_pano(pano), m_pictures(pictures) {}

  FoundMarks run();

 private:
  void place(unsigned i);
  Bitmap candidates(const std::vector<unsigned>& views);
  std::array<float, 3> pairOffset(unsigned i, unsigned j, const Bitmap& near);
  void judge(unsigned i, const Bitmap& candidate, const Bitmap& near, const std::vector<int>& area, int areas,
             std::vector<std::uint16_t>& differ, std::vector<std::uint16_t>& same, std::vector<std::uint16_t>& fixed);
  struct SpherePoint {
    double x = 0, y = 0;
    ZerivBase::SphereDirection direction;
  };
  bool toSphere(unsigned i, double x, double y, SpherePoint& point) const;
  // The usable pixel of photo j that shows the point, and the position between pixels.
  bool intoPhoto(unsigned j, const SpherePoint& point, int& qx, int& qy, double* u = nullptr,
                 double* v = nullptr) const;
  bool mapInto(unsigned i, unsigned j, double x, double y, int& qx, int& qy, double* u = nullptr,
               double* v = nullptr) const {
    SpherePoint point;
    return toSphere(i, x, y, point) && intoPhoto(j, point, qx, qy, u, v);
  }
  int neighbourhoodRadius() const { return std::max(kGroupRadius, m_frame.w / 64); }

  const ZerivBase::PanoramaData& m_pano;
  const std::vector<const SamplePicture*>& m_pictures;
  Frame m_frame;
  std::vector<unsigned> m_photos;  // of the frame's size and active
  std::vector<std::unique_ptr<Placed>> m_placed;
  std::vector<std::array<float, 3>> m_median;  // the views' median colour at each pixel
  Bitmap m_structured;                          // the views agree on a detail there
  Bitmap m_opaque;                              // the views agree on the colour there
  std::vector<float> m_strength;                // the share of views that show the detail
};

void Finder::place(unsigned i) {
  auto placed = std::make_unique<Placed>();
  ZerivBase::PanoramaOptions sphere = m_pano.outputOptions();
  sphere.setProjection(2);
  sphere.setHorizontalFov(360.0);
  sphere.setWidth(kSphereWidth);
  sphere.setHeight(kSphereWidth / 2);
  const vigra::Diff2D size(m_frame.w, m_frame.h);
  placed->toSphere.initImageToPano(m_pano, i, sphere, size);
  placed->fromSphere.initPanoToImage(m_pano, i, sphere, size);
  const ZerivBase::SrcPanoImage& image = m_pano.imageAt(i);
  const double sx = static_cast<double>(image.getSize().x) / m_frame.w;
  const double sy = static_cast<double>(image.getSize().y) / m_frame.h;
  // Photos of one lens share the crop: its pixels are found once.
  placed->crop = image.getCropRect();
  placed->cropMode = image.getCropMode();
  placed->size = image.getSize();
  for (const auto& other : m_placed)
    if (other && other->crop == placed->crop && other->cropMode == placed->cropMode && other->size == placed->size) {
      placed->usable = other->usable;
      break;
    }
  if (placed->usable.empty()) {
    placed->usable.assign(m_frame.size(), 0);
    for (int y = 0; y < m_frame.h; ++y)
      for (int x = 0; x < m_frame.w; ++x)
        placed->usable[static_cast<std::size_t>(y) * m_frame.w + x] =
            image.isInsideCropArea(static_cast<int>((x + 0.5) * sx), static_cast<int>((y + 0.5) * sy), true);
  }
  placed->footprint = ZerivBase::sphereFootprint(placed->toSphere, m_frame.w, m_frame.h, kSphereWidth);
  m_placed[i] = std::move(placed);
}

// Pixels where most views agree in colour, or on a detail the scene would not repeat.
Bitmap Finder::candidates(const std::vector<unsigned>& views) {
  const std::size_t m = views.size();
  const std::size_t need = std::max<std::size_t>(2, static_cast<std::size_t>(std::ceil(kAgreeShare * m)));
  std::vector<std::vector<float>> details(views.size());
  {
    WorkerTeam team(std::max(1, std::min(kThreads, platform::processorCount())));
    team.forChunks(0, static_cast<int>(views.size()), 1, [&](int lo, int hi) {
      for (int v = lo; v < hi; ++v) details[v] = detailOf(*m_pictures[views[v]], m_frame);
    });
  }
  Bitmap out(m_frame.size(), 0);
  m_median.assign(m_frame.size(), {0, 0, 0});
  m_structured.assign(m_frame.size(), 0);
  m_opaque.assign(m_frame.size(), 0);
  m_strength.assign(m_frame.size(), 0.f);
  // Rows in chunks on a few threads; each pixel on its own.
  const auto rows = [&](int top, int bottom) {
    std::vector<float> values(m);
    std::vector<unsigned> inside;
    for (std::size_t k = static_cast<std::size_t>(top) * m_frame.w; k < static_cast<std::size_t>(bottom) * m_frame.w; ++k) {
      inside.clear();
      for (std::size_t v = 0; v < m; ++v)
        if (m_placed[views[v]]->usable[k]) inside.push_back(static_cast<unsigned>(v));
      if (inside.size() < need) continue;
      const auto median = [&](auto value) {
        values.resize(inside.size());
        for (std::size_t n = 0; n < inside.size(); ++n) values[n] = value(inside[n]);
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
      };
      std::array<float, 3> colour{};
      for (int c = 0; c < 3; ++c)
        colour[c] = median([&](unsigned v) { return m_pictures[views[v]]->rgb[3 * k + c]; });
      std::size_t alike = 0;
      for (unsigned v : inside) {
        const float* p = &m_pictures[views[v]]->rgb[3 * k];
        float most = 0;
        for (int c = 0; c < 3; ++c) most = std::max(most, std::fabs(p[c] - colour[c]));
        alike += most <= kSameColour;
      }
      const float detail = median([&](unsigned v) { return details[v][k]; });
      // A mark over a changing scene (a watermark, dust) shifts each view's detail the same way.
      std::size_t sameDetail = 0;
      for (unsigned v : inside) sameDetail += details[v][k] * detail > 0 && std::fabs(details[v][k]) >= kSignedDetail;
      const bool structured = std::fabs(detail) >= kLeastDetail && sameDetail >= need;
      m_median[k] = colour;
      m_structured[k] = structured;
      m_opaque[k] = alike >= need;
      m_strength[k] = structured ? static_cast<float>(sameDetail) / inside.size() : 0.f;
      out[k] = structured || alike >= need;
    }
  };
  WorkerTeam team(std::max(1, std::min(kThreads, platform::processorCount())));
  team.forChunks(0, m_frame.h, 16, rows);
  return out;
}

bool Finder::toSphere(unsigned i, double x, double y, SpherePoint& point) const {
  if (!m_placed[i]->toSphere.mapImageCoordinate(point.x, point.y, x, y)) return false;
  point.direction = ZerivBase::sphereDirection(point.x, point.y, kSphereWidth);
  return true;
}

bool Finder::intoPhoto(unsigned j, const SpherePoint& point, int& qx, int& qy, double* uOut, double* vOut) const {
  const Placed& to = *m_placed[j];
  if (ZerivBase::angleBetween(point.direction, to.footprint.centre) > to.footprint.reach + 0.02) return false;
  double u = 0, v = 0;
  if (!to.fromSphere.mapImageCoordinate(u, v, point.x, point.y)) return false;
  qx = static_cast<int>(std::lround(u));
  qy = static_cast<int>(std::lround(v));
  if (uOut) *uOut = u;
  if (vOut) *vOut = v;
  if (qx < 1 || qy < 1 || qx + 1 >= m_frame.w || qy + 1 >= m_frame.h) return false;
  return to.usable[static_cast<std::size_t>(qy) * m_frame.w + qx] != 0;
}

// The median log difference of photo j from photo i over the scene both show: their exposure
// and white balance apart.
std::array<float, 3> Finder::pairOffset(unsigned i, unsigned j, const Bitmap& near) {
  std::array<std::vector<float>, 3> diffs;
  for (int y = kOffsetStep / 2; y < m_frame.h; y += kOffsetStep)
    for (int x = kOffsetStep / 2; x < m_frame.w; x += kOffsetStep) {
      const std::size_t k = static_cast<std::size_t>(y) * m_frame.w + x;
      if (near[k] || !m_placed[i]->usable[k]) continue;
      int qx = 0, qy = 0;
      if (!mapInto(i, j, x, y, qx, qy) || near[static_cast<std::size_t>(qy) * m_frame.w + qx]) continue;
      const auto a = logColour(*m_pictures[i], x, y), b = logColour(*m_pictures[j], qx, qy);
      for (int c = 0; c < 3; ++c) diffs[c].push_back(b[c] - a[c]);
    }
  std::array<float, 3> offset{0, 0, 0};
  if (diffs[0].size() < kLeastOffsetSamples) return offset;
  for (int c = 0; c < 3; ++c) {
    auto mid = diffs[c].begin() + diffs[c].size() / 2;
    std::nth_element(diffs[c].begin(), mid, diffs[c].end());
    offset[c] = *mid;
  }
  return offset;
}

// Each candidate pixel of photo i, in another photo that shows the spot without a candidate
// there: alike, or not, at the nearest of the 3 x 3 pixels that a slight misplacement leaves.
void Finder::judge(unsigned i, const Bitmap& candidate, const Bitmap& near, const std::vector<int>& area, int areas,
                   std::vector<std::uint16_t>& differ, std::vector<std::uint16_t>& same,
                   std::vector<std::uint16_t>& fixed) {
  std::vector<std::size_t> count(static_cast<std::size_t>(areas), 0);
  for (std::size_t k = 0; k < candidate.size(); ++k)
    if (candidate[k] && area[k] >= 0) ++count[static_cast<std::size_t>(area[k])];
  std::vector<std::size_t> seen(count.size(), 0);
  std::vector<std::array<float, 3>> offsets(m_placed.size());
  std::vector<char> offsetKnown(m_placed.size(), 0);
  for (std::size_t k = 0; k < candidate.size(); ++k) {
    if (!candidate[k] || area[k] < 0 || !m_placed[i]->usable[k]) continue;
    const std::size_t a = static_cast<std::size_t>(area[k]);
    const std::size_t stride = std::max<std::size_t>(1, count[a] / kSamplesPerArea);
    if (seen[a]++ % stride != 0) continue;
    const int x = static_cast<int>(k % m_frame.w), y = static_cast<int>(k / m_frame.w);
    const auto mine = logColour(*m_pictures[i], x, y);
    SpherePoint point;
    if (!toSphere(i, x, y, point)) continue;
    for (unsigned j : m_photos) {
      if (j == i) continue;
      int qx = 0, qy = 0;
      double u = 0, v = 0;
      if (!intoPhoto(j, point, qx, qy, &u, &v)) continue;
      // Where the views turn about this spot (a pole under yaw alone), the scene itself keeps
      // its pixel place: the agreement there says nothing of the camera.
      if (std::hypot(qx - x, qy - y) <= kFixedPoint) {
        if (fixed[k] < 65535) ++fixed[k];
        continue;
      }
      if (near[static_cast<std::size_t>(qy) * m_frame.w + qx]) continue;
      if (!offsetKnown[j]) {
        offsets[j] = pairOffset(i, j, near);
        offsetKnown[j] = 1;
      }
      // The spot between the other photo's pixels, and a pixel about it that a slight
      // misplacement leaves: a sharp edge then still agrees.
      // Nearest offsets first; the first that agrees ends the search.
      static const std::array<std::array<int, 2>, 25> kOffsets = [] {
        std::array<std::array<int, 2>, 25> o{};
        int n = 0;
        for (int dy = -2; dy <= 2; ++dy)
          for (int dx = -2; dx <= 2; ++dx) o[n++] = {dx, dy};
        std::stable_sort(o.begin(), o.end(), [](const auto& a, const auto& b) {
          return a[0] * a[0] + a[1] * a[1] < b[0] * b[0] + b[1] * b[1];
        });
        return o;
      }();
      bool alike = false;
      for (const auto& o : kOffsets) {
        const auto theirs = logColourAt(*m_pictures[j], u + 0.5 * o[0], v + 0.5 * o[1]);
        float most = 0;
        for (int c = 0; c < 3; ++c) most = std::max(most, std::fabs(theirs[c] - offsets[j][c] - mine[c]));
        if (most <= kDiffers) {
          alike = true;
          break;
        }
      }
      std::uint16_t& tally = alike ? same[k] : differ[k];
      if (tally < 65535) ++tally;
    }
  }
}

FoundMarks Finder::run() {
  FoundMarks found;
  const ZerivBase::UIntSet active = m_pano.getActiveImageSet();
  const unsigned n = std::min<unsigned>(m_pano.getImageCount(), static_cast<unsigned>(m_pictures.size()));
  found.masks.resize(m_pano.getImageCount());
  for (unsigned i = 0; i < n; ++i) {
    const SamplePicture* p = m_pictures[i];
    if (!p || !active.count(i)) continue;
    if (m_frame.w == 0) m_frame = {p->width, p->height};
    if (p->width == m_frame.w && p->height == m_frame.h && p->width >= 4 * kLookStep * 4 &&
        p->height >= 4 * kLookStep * 4)
      m_photos.push_back(i);
  }
  if (m_photos.size() < static_cast<std::size_t>(kLeastViews)) return found;
  found.width = m_frame.w;
  found.height = m_frame.h;
  m_placed.resize(n);
  for (unsigned i : m_photos) place(i);
  const std::vector<unsigned> views = distinctViews(m_photos, m_pictures, m_frame);
  found.views = views.size();
  if (views.size() < static_cast<std::size_t>(kLeastViews)) return found;

  // Ten views tell what keeps its pixel place as well as forty, in a quarter of the time.
  std::vector<unsigned> consensus;
  for (std::size_t k = 0; k < std::min<std::size_t>(views.size(), kConsensusViews); ++k)
    consensus.push_back(views[k * views.size() / std::min<std::size_t>(views.size(), kConsensusViews)]);
  const Bitmap candidate = candidates(consensus);
  const Bitmap near = dilated(candidate, m_frame, 3);
  std::vector<int> area;
  const int areas = labelAreas(dilated(candidate, m_frame, kGroupRadius), m_frame, area);
  if (areas == 0) return found;
  std::vector<std::uint16_t> differ(m_frame.size(), 0), same(m_frame.size(), 0), fixed(m_frame.size(), 0);
  {
    // Each photo on its own tallies, added up once it is judged.
    std::mutex adding;
    WorkerTeam team(std::max(1, std::min(kThreads, platform::processorCount())));
    team.forChunks(0, static_cast<int>(m_photos.size()), 1, [&](int lo, int hi) {
      std::vector<std::uint16_t> d(m_frame.size(), 0), s(m_frame.size(), 0), f(m_frame.size(), 0);
      for (int n = lo; n < hi; ++n) judge(m_photos[n], candidate, near, area, areas, d, s, f);
      const std::lock_guard<std::mutex> lock(adding);
      const auto add = [](std::uint16_t& to, std::uint16_t more) { to = static_cast<std::uint16_t>(std::min(65535, to + more)); };
      for (std::size_t k = 0; k < m_frame.size(); ++k) {
        add(differ[k], d[k]);
        add(same[k], s[k]);
        add(fixed[k], f[k]);
      }
    });
  }
  // Each area's verdict where the other photos showed it, or its own structure where none did.
  std::vector<std::size_t> pixels(areas, 0), structured(areas, 0), compared(areas, 0), differing(areas, 0),
      onAxis(areas, 0);
  for (std::size_t k = 0; k < m_frame.size(); ++k) {
    if (!candidate[k]) continue;
    const std::size_t a = static_cast<std::size_t>(area[k]);
    ++pixels[a];
    structured[a] += m_structured[k];
    compared[a] += differ[k] + same[k];
    differing[a] += differ[k];
    onAxis[a] += fixed[k] > 0;
  }
  // An area the other photos did not show takes the verdict of the nearest area they did
  // show, within a few pixels; one alone is told by its structure. A mark of one colour with
  // structure of its own (a stamp's digits) is one whatever lies beside it.
  std::vector<std::size_t> opaque(areas, 0);
  std::vector<double> strength(areas, 0.0);
  for (std::size_t k = 0; k < m_frame.size(); ++k)
    if (candidate[k]) {
      opaque[static_cast<std::size_t>(area[k])] += m_opaque[k];
      strength[static_cast<std::size_t>(area[k])] += m_strength[k];
    }
  std::vector<char> areaIsMark(areas, 0), areaCompared(areas, 0);
  for (int a = 0; a < areas; ++a) {
    areaCompared[a] = compared[a] >= static_cast<std::size_t>(kLeastCompared);
    if (areaCompared[a]) areaIsMark[a] = 2 * differing[a] >= compared[a];
  }
  const std::vector<int> nearest = nearestJudged(candidate, area, areaCompared, 2 * kGroupRadius, m_frame.w);
  const std::size_t leastAlone = std::max<std::size_t>(24, m_frame.size() / 10000);
  for (int a = 0; a < areas; ++a) {
    if (pixels[a] == 0 || areaCompared[a]) continue;
    // Chance agreement of the scene comes in specks; a mark no other photo shows is an area.
    // Chance agreement of the scene comes in specks, or leaves a view out; a mark no other photo
    // shows is an area, and every view shows it.
    const bool structure = pixels[a] >= leastAlone && structured[a] >= kStructuredShare * pixels[a] &&
                           2 * onAxis[a] < pixels[a] && strength[a] >= kEveryView * structured[a];
    if (structure && 2 * opaque[a] >= pixels[a])
      areaIsMark[a] = 1;
    else if (nearest[a] >= 0)
      areaIsMark[a] = areaIsMark[nearest[a]];
    else
      areaIsMark[a] = structure;
  }
  std::vector<int> around;
  const int neighbourhoods = labelAreas(dilated(candidate, m_frame, neighbourhoodRadius()), m_frame, around);
  std::vector<int> neighbourhoodOf(areas, -1);
  for (std::size_t k = 0; k < m_frame.size(); ++k)
    if (candidate[k]) neighbourhoodOf[area[k]] = around[k];
  std::vector<char> aroundHasMark(neighbourhoods, 0), aroundHasScene(neighbourhoods, 0);
  for (int a = 0; a < areas; ++a)
    if (neighbourhoodOf[a] >= 0) (areaIsMark[a] ? aroundHasMark : aroundHasScene)[neighbourhoodOf[a]] = 1;
  for (int n = 0; n < neighbourhoods; ++n) found.sceneAreas += aroundHasScene[n] && !aroundHasMark[n];
  Bitmap mark(m_frame.size(), 0);
  for (std::size_t k = 0; k < m_frame.size(); ++k) {
    if (!candidate[k]) continue;
    const std::size_t a = static_cast<std::size_t>(area[k]);
    const bool own = differ[k] + same[k] > 0;
    // Inside an area of scene only a pixel that clearly differs is a mark (a watermark over a
    // clear sky); a speck of a few pixels is noise.
    if (pixels[a] < static_cast<std::size_t>(kLeastAreaPixels)) continue;
    const bool clearly = same[k] == 0 || (differ[k] >= 3 && differ[k] > 2 * same[k]);
    mark[k] = own ? differ[k] >= same[k] && (areaIsMark[a] || clearly) : areaIsMark[a];
  }

  // A mark reaches on over the candidates it touches that no photo showed alike: the legs of a
  // tripod that only the other legs' photos see. A few pixels that differ are no start.
  {
    std::vector<int> seed;
    const int seeds = labelAreas(dilated(mark, m_frame, kGroupRadius), m_frame, seed);
    std::vector<std::size_t> size(seeds, 0);
    for (std::size_t k = 0; k < m_frame.size(); ++k)
      if (mark[k]) ++size[seed[k]];
    for (std::size_t k = 0; k < m_frame.size(); ++k)
      if (mark[k] && size[seed[k]] < static_cast<std::size_t>(kLeastMarkPixels)) mark[k] = 0;
    std::vector<std::size_t> stack;
    for (std::size_t k = 0; k < m_frame.size(); ++k)
      if (mark[k]) stack.push_back(k);
    while (!stack.empty()) {
      const std::size_t k = stack.back();
      stack.pop_back();
      const int x = static_cast<int>(k % m_frame.w), y = static_cast<int>(k / m_frame.w);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= m_frame.w || ny >= m_frame.h) continue;
          const std::size_t n = static_cast<std::size_t>(ny) * m_frame.w + nx;
          if (mark[n] || !candidate[n] || same[n] > differ[n]) continue;
          mark[n] = 1;
          stack.push_back(n);
        }
    }
  }
  std::vector<int> markArea;
  // A stamp's digits are one mark, in the log and in its colour.
  const int marks = labelAreas(dilated(mark, m_frame, neighbourhoodRadius()), m_frame, markArea);
  // Per mark: its frame box, size and the colour it has where the views agree on one.
  struct Summary {
    CameraMark mark;
    std::array<double, 3> sum{}, sum2{};
    std::size_t coloured = 0;
    bool anyCompared = false;
  };
  std::vector<Summary> summaries(marks);
  for (auto& s : summaries) s.mark = {m_frame.w, m_frame.h, 0, 0, 0, false};
  for (std::size_t k = 0; k < m_frame.size(); ++k) {
    if (!mark[k]) continue;
    Summary& s = summaries[static_cast<std::size_t>(markArea[k])];
    const int x = static_cast<int>(k % m_frame.w), y = static_cast<int>(k / m_frame.w);
    s.mark.left = std::min(s.mark.left, x);
    s.mark.top = std::min(s.mark.top, y);
    s.mark.right = std::max(s.mark.right, x + 1);
    s.mark.bottom = std::max(s.mark.bottom, y + 1);
    ++s.mark.pixels;
    s.anyCompared = s.anyCompared || areaCompared[static_cast<std::size_t>(area[k])];
    if (!m_opaque[k]) continue;  // the colour of a mark that the scene shows through is not its own
    for (int c = 0; c < 3; ++c) {
      s.sum[c] += m_median[k][c];
      s.sum2[c] += m_median[k][c] * m_median[k][c];
    }
    ++s.coloured;
  }
  std::vector<char> keep(marks, 0);
  std::vector<std::array<float, 3>> palette(marks);
  std::vector<char> oneColour(marks, 0);
  for (int a = 0; a < marks; ++a) {
    Summary& s = summaries[a];
    s.mark.compared = s.anyCompared;
    keep[a] = s.mark.pixels >= static_cast<std::size_t>(kLeastMarkPixels);
    if (!keep[a]) continue;
    found.marks.push_back(s.mark);
    if (s.coloured == 0) continue;
    float spread = 0;
    for (int c = 0; c < 3; ++c) {
      const double mean = s.sum[c] / s.coloured;
      palette[a][c] = static_cast<float>(mean);
      spread = std::max(spread, static_cast<float>(std::sqrt(std::max(0.0, s.sum2[c] / s.coloured - mean * mean))));
    }
    oneColour[a] = spread <= kPaletteSpread && 2 * s.coloured >= s.mark.pixels;
  }
  for (std::size_t k = 0; k < m_frame.size(); ++k)
    if (mark[k] && !keep[static_cast<std::size_t>(markArea[k])]) mark[k] = 0;

  // A one-coloured mark whose parts change from photo to photo (a stamp's minutes) is found in
  // each photo by its colour near the parts the views agree on; every mask then takes in the
  // fringe that compression and the remap's interpolation spread.
  if (found.marks.empty()) return found;
  const int reach = std::max(4, m_frame.w / 50);
  const Bitmap nearMark = dilated(mark, m_frame, reach);
  for (unsigned i : m_photos) {
    Bitmap own = mark;
    const SamplePicture& p = *m_pictures[i];
    for (std::size_t k = 0; k < m_frame.size(); ++k) {
      if (own[k] || !nearMark[k]) continue;
      int best = -1;
      const int x = static_cast<int>(k % m_frame.w), y = static_cast<int>(k / m_frame.w);
      for (int dy = -reach; dy <= reach && best < 0; dy += 2)
        for (int dx = -reach; dx <= reach && best < 0; dx += 2) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= m_frame.w || ny >= m_frame.h) continue;
          const std::size_t n2 = static_cast<std::size_t>(ny) * m_frame.w + nx;
          if (mark[n2] && oneColour[static_cast<std::size_t>(markArea[n2])]) best = markArea[n2];
        }
      if (best < 0) continue;
      float most = 0;
      for (int c = 0; c < 3; ++c) most = std::max(most, std::fabs(p.rgb[3 * k + c] - palette[best][c]));
      own[k] = most <= kPaletteMatch;
    }
    own = dilated(own, m_frame, 2);
    std::size_t set = 0;
    for (std::size_t k = 0; k < own.size(); ++k) {
      own[k] = own[k] && m_placed[i]->usable[k];
      set += own[k];
    }
    if (set > 0) found.masks[i] = std::move(own);
  }
  return found;
}

}  // namespace

FoundMarks findCameraMarks(const ZerivBase::PanoramaData& pano, const std::vector<const SamplePicture*>& pictures) {
  return Finder(pano, pictures).run();
}
