#include "kjblend/LayerBlender.h"

#include "kjblend/RowBands.h"
#include "kjblend/SeamMask.h"

#include <vigra/numerictraits.hxx>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <memory>
#include <type_traits>
#include <vector>

namespace kjblend {
namespace {

// Margin around the overlap, so the seam sees the single-cover pixels next to it.
constexpr int kMargin = 8;

template <class T>
T toPixel(float v) {
  return vigra::NumericTraits<T>::fromRealPromote(v);
}

// A layer of a panorama that goes all the way round is cut at the edges and covers both ends
// of a row with a gap between them; no other layer does.
template <class T>
bool splitAcrossTheEdges(const CroppedLayer<T>& layer, int width) {
  const vigra::Rect2D box = layer.box();
  for (int y = box.top(); y < box.bottom(); ++y) {
    const auto& row = layer.row(y);
    if (row.x0 != 0 || row.x1 != width || !row.cover[0] || !row.cover[width - 1]) continue;
    if (std::find(row.cover, row.cover + width, vigra::UInt8(0)) != row.cover + width) return true;
  }
  return false;
}

// Where the layer's frame starts, for a panorama that goes all the way round: the canvas
// column c lies at (c + shift) mod width in it. The frame's edges fall in the middle of the
// widest run of columns the layer leaves free, so the layer and what lies beside it on the
// other side of the canvas's edge are in one piece.
template <class T>
int frameShift(const CroppedLayer<T>& layer, int width) {
  std::vector<vigra::UInt8> used(std::size_t(width), 0);
  const vigra::Rect2D box = layer.box();
  for (int y = box.top(); y < box.bottom(); ++y) {
    const auto& row = layer.row(y);
    for (int x = row.x0; x < row.x1; ++x)
      if (row.cover[x - row.x0]) used[std::size_t(x)] = 1;
  }
  const auto first = std::find(used.begin(), used.end(), vigra::UInt8(1));
  if (first == used.end()) return 0;
  // Runs of free columns, read round from a used one.
  const int start = int(first - used.begin());
  int bestStart = 0, bestLength = 0, runStart = 0, runLength = 0;
  for (int i = 1; i <= width; ++i) {
    const int x = (start + i) % width;
    if (!used[std::size_t(x)]) {
      if (runLength++ == 0) runStart = x;
      continue;
    }
    if (runLength > bestLength) {
      bestLength = runLength;
      bestStart = runStart;
    }
    runLength = 0;
  }
  if (bestLength == 0) return 0;
  const int middle = (bestStart + bestLength / 2) % width;
  return (width - middle) % width;
}

// The seam's cost of a difference of one unit of T: about a level of an 8-bit sample is 4.
template <class T>
float costPerUnit() {
  if constexpr (std::is_floating_point<T>::value) return 4.f * 255.f;
  else return 4.f * 255.f / float(vigra::NumericTraits<T>::max());
}

// A level of the samples, as an 8-bit sample's is 1.
template <class T>
float sampleLevel() {
  if constexpr (std::is_floating_point<T>::value) return 1.f / 255.f;
  else return float(vigra::NumericTraits<T>::max()) / 255.f;
}

template <class T>
void putFloat(float* out, const vigra::RGBValue<T>& p) {
  out[0] = float(p.red());
  out[1] = float(p.green());
  out[2] = float(p.blue());
}

}  // namespace

template <class T>
LayerBlender<T>::LayerBlender(vigra::Size2D size)
    : result_(size.x, size.y, vigra::SkipInitialization),
      cover_(size),
      spans_(std::size_t(std::max(0, size.y)), std::pair<int, int>(0, 0)) {}

template <class T>
std::uint64_t LayerBlender<T>::canvasBytes(vigra::Size2D size, std::uint64_t pixels) {
  return pixels * sizeof(typename Image::value_type) + (pixels + 7) / 8 +
         std::uint64_t(std::max(0, size.y)) * sizeof(std::pair<int, int>);
}

template <class T>
std::uint64_t LayerBlender<T>::overlapBytes(vigra::Size2D size, vigra::Rect2D overlap, bool mapped) {
  // The region blendOverlap works on, as feed makes it.
  overlap.addBorder(kMargin);
  overlap &= vigra::Rect2D(size);
  if (overlap.isEmpty()) return 0;
  const int w = overlap.width(), h = overlap.height();
  const std::uint64_t plane = std::uint64_t(w) * std::uint64_t(h);
  const std::uint64_t pyramid = fillHolesPyramidPixels(w, h);
  // The low frequencies' levels between the finest and the remainder, at most a third of a plane.
  const std::uint64_t low = (pyramid - plane) * 3;
  // Kept buffers grow with room to spare; only what an overlap uses is written.
  const auto kept = [mapped](std::uint64_t n) { return mapped ? ScratchBuffer<float>::grownCount(n) : n; };
  std::uint64_t bytes = 0;
  bytes += 3 * plane * sizeof(vigra::UInt8);                 // oldCover, newCover, both
  bytes += kept(pyramid * 3) * sizeof(float);                // difference
  bytes += kept(low) * sizeof(float);                        // low
  bytes += kept(pyramid - plane) * sizeof(float);            // weight, whose finest level is the seam
  bytes += 2 * kept(plane) * sizeof(float);                  // seam, fade
  bytes += kept(plane) * sizeof(float);                      // the seam's distance field
  bytes += kept(coarseDifferenceBytes(w, h, fineLevels(w, h)) / sizeof(float)) * sizeof(float);  // the agreeing coarse difference
  bytes += seamSearchBytes(w, h);                            // the seam's cut
  bytes += seamCostsBytes(w, h);                             // the spread of its costs
  return bytes;
}

template <class T>
void LayerBlender<T>::feed(const CroppedLayer<T>& layer) {
  const vigra::Rect2D box = layer.box();
  if (box.isEmpty()) return;
  vigra_precondition(vigra::Rect2D(result_.size()).contains(box), "LayerBlender::feed(): the layer lies outside the panorama");

  const int width = result_.width();
  wraps_ = wraps_ || splitAcrossTheEdges(layer, width);
  const int shift = wraps_ ? frameShift(layer, width) : 0;

  // Pixels the new layer covers alone are copied; only the overlap is blended, so the
  // pyramids span the overlap and not the whole layer. The overlap's box is taken in the
  // layer's frame, where a layer that wraps around is in one piece.
  // The rows are split over the blend's threads (a layer is millions of fresh pixels); each
  // band finds the part of the box in its rows.
  struct Extent {
    int left, top, right, bottom;
  };
  std::vector<Extent> extents(std::size_t(blendThreadCount()), Extent{width, box.bottom(), -1, -1});
  forRowBands(box.height(), std::size_t(box.width()) * 2, [&](int band, int b0, int b1) {
    Extent e = extents[std::size_t(band)];
    for (int y = box.top() + b0; y < box.top() + b1; ++y) {
      const auto& row = layer.row(y);
      const vigra::UInt8* old = cover_.row(y);
      vigra::RGBValue<T>* out = &result_(0, y);
      for (int x = row.x0; x < row.x1; ++x) {
        if (!row.cover[x - row.x0]) continue;
        if (CoverBits::bit(old, x)) {
          const int f = x + shift < width ? x + shift : x + shift - width;
          e.left = std::min(e.left, f);
          e.right = std::max(e.right, f);
          e.top = std::min(e.top, y);
          e.bottom = y;
        } else {
          out[x] = row.pixels[x - row.x0];
        }
      }
    }
    extents[std::size_t(band)] = e;
  });
  int left = width, top = box.bottom(), right = -1, bottom = -1;
  for (const Extent& e : extents) {
    if (e.right < 0) continue;
    left = std::min(left, e.left);
    right = std::max(right, e.right);
    top = std::min(top, e.top);
    bottom = std::max(bottom, e.bottom);
  }

  if (right >= 0) {
    vigra::Rect2D region(left, top, right + 1, bottom + 1);
    region.addBorder(kMargin);
    region &= vigra::Rect2D(result_.size());
    blendOverlap(layer, region, shift);
  }

  forRowBands(box.height(), std::size_t(box.width()), [&](int, int b0, int b1) {
    for (int y = box.top() + b0; y < box.top() + b1; ++y) {
      const auto& row = layer.row(y);
      vigra::UInt8* cover = cover_.row(y);
      int first = row.x1, last = row.x0;
      for (int x = row.x0; x < row.x1; ++x)
        if (row.cover[x - row.x0]) {
          CoverBits::set(cover, x);
          first = std::min(first, x);
          last = x + 1;
        }
      if (first >= last) continue;
      auto& span = spans_[std::size_t(y)];
      span = span.first < span.second ? std::make_pair(std::min(span.first, first), std::max(span.second, last))
                                      : std::make_pair(first, last);
    }
  });
}

template <class T>
void LayerBlender<T>::blendOverlap(const CroppedLayer<T>& layer, const vigra::Rect2D& region, int shift) {
  const int w = region.width(), h = region.height();
  const vigra::Point2D o = region.upperLeft();
  const vigra::Rect2D box = layer.box();
  const int width = result_.width();
  // The canvas column of the working images' column x.
  const auto column = [&](int x) {
    const int c = o.x + x - shift;
    return c < 0 ? c + width : c;
  };
  if (!work_) work_ = std::make_unique<Workspace>();
  Workspace& k = *work_;
  if (k.difference.empty()) k.difference.resize(1);
  if (k.weight.empty()) k.weight.resize(1);
  k.oldCover.resize(w, h);
  k.newCover.resize(w, h);
  k.both.resize(w, h);
  k.difference[0].resize(w, h, 3);
  // What the new layer adds to the old where both cover; 0 elsewhere, as the hole filling wants.
  forRowBands(h, std::size_t(w) * 8, [&](int, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const int py = o.y + y;
      const vigra::UInt8* oldCover = cover_.row(py);
      const vigra::RGBValue<T>* oldPix = &result_(0, py);
      float* diff = k.difference[0].row(y);
      vigra::UInt8* oc = &k.oldCover(0, y);
      vigra::UInt8* nc = &k.newCover(0, y);
      vigra::UInt8* both = &k.both(0, y);
      std::fill(diff, diff + std::size_t(w) * 3, 0.f);
      std::fill(nc, nc + w, vigra::UInt8(0));
      std::fill(both, both + w, vigra::UInt8(0));
      for (int x = 0; x < w; ++x) oc[x] = CoverBits::bit(oldCover, column(x)) ? 1 : 0;
      if (py < box.top() || py >= box.bottom()) continue;
      const auto& row = layer.row(py);
      for (int x = 0; x < w; ++x) {
        const int px = column(x);
        if (px < row.x0 || px >= row.x1 || !row.cover[px - row.x0]) continue;
        nc[x] = 1;
        float fresh[3], old[3];
        if (!oc[x]) continue;
        putFloat(fresh, row.pixels[px - row.x0]);
        both[x] = 1;
        putFloat(old, oldPix[px]);
        for (int c = 0; c < 3; ++c) diff[x * 3 + c] = fresh[c] - old[c];
      }
    }
  });

  // The seam reads the difference where both cover, which the hole filling leaves as it is: it
  // is found beside the hole filling.
  LayerDifference difference;
  difference.data = k.difference[0].row(0);
  difference.rowLength = k.difference[0].rowLength();
  // The seam reads these beside the overlap's edge only: not worth a plane of their own.
  difference.sum = [&](int x, int y) {
    const int py = o.y + y, px = column(x);
    float v[3] = {0.f, 0.f, 0.f};
    if (cover_(px, py)) {
      putFloat(v, result_(px, py));
    } else if (py >= box.top() && py < box.bottom()) {
      const auto& row = layer.row(py);
      if (px >= row.x0 && px < row.x1 && row.cover[px - row.x0]) putFloat(v, row.pixels[px - row.x0]);
    }
    return v[0] + v[1] + v[2];
  };
  difference.old = [&](int x, int y, float* rgb) { putFloat(rgb, result_(column(x), o.y + y)); };
  difference.unit = costPerUnit<T>();
  // The bands are split while the cut is made, once the seam reads the difference no more.
  std::promise<void> differenceFree;
  std::future<void> differenceFreed = differenceFree.get_future();
  std::atomic<bool> freed{false};
  difference.released = [&] {
    if (!freed.exchange(true)) differenceFree.set_value();
  };
  std::future<void> seamFound = bandAsync([&k, &difference, this] {
    struct Release {  // the nearest-feature rule never reads it; a failed search may not have said
      const LayerDifference& d;
      ~Release() { d.released(); }
    } release{difference};
    if (rule_ == SeamRule::nearestFeature) difference.released();
    computeSeam(k.oldCover, k.newCover, k.both, difference, k.seam, k.fade, k.seamScratch, rule_);
  });
  struct Join {  // every way out waits for the seam's thread
    std::future<void>& f;
    ~Join() {
      if (f.valid()) f.wait();
    }
  } join{seamFound};
  fillHoles(k.difference, k.both, k.weight, k.filters);
  // The bands need no seam: split while it is still being found.
  const int levels = fineLevels(w, h);
  if (const int at = disagreementLevel(levels); !crossFadeAll_ && at >= 0) {
    // The old layer's brightness where both cover, in blocks of the disagreement level; a
    // rough measure, so every other row and column will do.
    FloatPlane& brightness = k.coarse.brightness;
    brightness.resize(k.difference[std::size_t(at)].width(), k.difference[std::size_t(at)].height(), 1);
    const int block = 1 << at, step = block > 1 ? 2 : 1;
    forRowBands(brightness.height(), std::size_t(w) * std::size_t(block) / 2, [&](int, int c0, int c1) {
      std::vector<float> sum(std::size_t(brightness.width()));
      std::vector<int> count(sum.size());
      for (int cy = c0; cy < c1; ++cy) {
        std::fill(sum.begin(), sum.end(), 0.f);
        std::fill(count.begin(), count.end(), 0);
        for (int y = cy * block; y < std::min(h, (cy + 1) * block); y += step) {
          const vigra::RGBValue<T>* oldPix = &result_(0, o.y + y);
          const vigra::UInt8* both = &k.both(0, y);
          for (int x = 0; x < w; x += step) {
            if (!both[x]) continue;
            const vigra::RGBValue<T>& p = oldPix[column(x)];
            sum[std::size_t(x >> at)] += float(p.red()) + float(p.green()) + float(p.blue());
            ++count[std::size_t(x >> at)];
          }
        }
        float* row = brightness.row(cy);
        for (std::size_t i = 0; i < sum.size(); ++i) row[i] = count[i] ? sum[i] / float(count[i]) : 0.f;
      }
    });
    leaveOutDisagreement(k.difference, k.weight, levels, brightness, sampleLevel<T>(), k.coarse, k.filters);
  }
  expandLowFrequencies(k.difference, levels, k.low, k.filters);
  differenceFreed.wait();
  splitBands(k.difference, levels, k.filters);
  seamFound.get();
  // The seam is the finest level of the bands' weights; it comes back for the next overlap's,
  // so that one plane serves both.
  k.weight[0].swap(k.seam);
  struct GiveBack {
    Workspace& k;
    ~GiveBack() { k.weight[0].swap(k.seam); }
  } giveBack{k};

  mixSplitBands(k.difference, k.weight, levels, k.low, k.filters, [&](int y, const float* fine, const float* low) {
    vigra::RGBValue<T>* out = &result_(0, o.y + y);
    const vigra::UInt8* both = &k.both(0, y);
    const float* fade = k.fade.row(y);
    for (int x = 0; x < w; ++x) {
      if (!both[x]) continue;
      vigra::RGBValue<T>& pixel = out[column(x)];
      float v[3];
      putFloat(v, pixel);
      for (int c = 0; c < 3; ++c) v[c] += (fine ? fine[x * 3 + c] : 0.f) + fade[x] * low[x * 3 + c];
      pixel = vigra::RGBValue<T>(toPixel<T>(v[0]), toPixel<T>(v[1]), toPixel<T>(v[2]));
    }
  });
}

template class LayerBlender<vigra::UInt8>;
template class LayerBlender<vigra::UInt16>;
template class LayerBlender<float>;

}  // namespace kjblend
