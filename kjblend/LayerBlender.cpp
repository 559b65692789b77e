#include "kjblend/LayerBlender.h"

#include "kjblend/RowBands.h"
#include "kjblend/SeamMask.h"

#include <vigra/numerictraits.hxx>

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>

namespace kjblend {
namespace {

// Margin around the overlap, so the seam sees the single-cover pixels next to it.
constexpr int kMargin = 8;
// Bands that switch at the seam: detail up to about 8 pixels across; all coarser ones are
// cross-faded.
constexpr int kFineLevels = 4;

template <class T>
T toPixel(float v) {
  return vigra::NumericTraits<T>::fromRealPromote(v);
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
      cover_(size.x, size.y, vigra::SkipInitialization),
      spans_(std::size_t(std::max(0, size.y)), std::pair<int, int>(0, 0)) {}

template <class T>
std::uint64_t LayerBlender<T>::canvasBytes(vigra::Size2D size, std::uint64_t pixels) {
  return pixels * (sizeof(typename Image::value_type) + sizeof(typename Cover::value_type)) +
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
  bytes += kept(pyramid) * sizeof(float);                    // weight
  bytes += 2 * kept(plane) * sizeof(float);                  // seam, fade
  bytes += 2 * kept(plane) * sizeof(float);                  // the seam's distance fields
  return bytes;
}

template <class T>
void LayerBlender<T>::feed(const CroppedLayer<T>& layer) {
  const vigra::Rect2D box = layer.box();
  if (box.isEmpty()) return;
  vigra_precondition(vigra::Rect2D(result_.size()).contains(box), "LayerBlender::feed(): the layer lies outside the panorama");

  // Pixels the new layer covers alone are copied; only the overlap is blended, so the
  // pyramids span the overlap and not the whole layer.
  int left = box.right(), top = box.bottom(), right = -1, bottom = -1;
  for (int y = box.top(); y < box.bottom(); ++y) {
    const auto& row = layer.row(y);
    const vigra::UInt8* old = &cover_(0, y);
    vigra::RGBValue<T>* out = &result_(0, y);
    for (int x = row.x0; x < row.x1; ++x) {
      if (!row.cover[x - row.x0]) continue;
      if (old[x]) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = y;
      } else {
        out[x] = row.pixels[x - row.x0];
      }
    }
  }

  if (right >= 0) {
    vigra::Rect2D region(left, top, right + 1, bottom + 1);
    region.addBorder(kMargin);
    region &= vigra::Rect2D(result_.size());
    blendOverlap(layer, region);
  }

  for (int y = box.top(); y < box.bottom(); ++y) {
    const auto& row = layer.row(y);
    vigra::UInt8* cover = &cover_(0, y);
    int first = row.x1, last = row.x0;
    for (int x = row.x0; x < row.x1; ++x)
      if (row.cover[x - row.x0]) {
        cover[x] = 1;
        first = std::min(first, x);
        last = x + 1;
      }
    if (first >= last) continue;
    auto& span = spans_[std::size_t(y)];
    span = span.first < span.second ? std::make_pair(std::min(span.first, first), std::max(span.second, last))
                                    : std::make_pair(first, last);
  }
}

template <class T>
void LayerBlender<T>::blendOverlap(const CroppedLayer<T>& layer, const vigra::Rect2D& region) {
  const int w = region.width(), h = region.height();
  const vigra::Point2D o = region.upperLeft();
  const vigra::Rect2D box = layer.box();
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
      const vigra::UInt8* oldCover = &cover_(o.x, py);
      const vigra::RGBValue<T>* oldPix = &result_(o.x, py);
      float* diff = k.difference[0].row(y);
      vigra::UInt8* oc = &k.oldCover(0, y);
      vigra::UInt8* nc = &k.newCover(0, y);
      vigra::UInt8* both = &k.both(0, y);
      std::fill(diff, diff + std::size_t(w) * 3, 0.f);
      std::fill(nc, nc + w, vigra::UInt8(0));
      std::fill(both, both + w, vigra::UInt8(0));
      for (int x = 0; x < w; ++x) oc[x] = oldCover[x] ? 1 : 0;
      if (py < box.top() || py >= box.bottom()) continue;
      const auto& row = layer.row(py);
      const int x0 = std::max(row.x0, o.x), x1 = std::min(row.x1, o.x + w);
      for (int px = x0; px < x1; ++px) {
        if (!row.cover[px - row.x0]) continue;
        const int x = px - o.x;
        nc[x] = 1;
        if (!oc[x]) continue;
        both[x] = 1;
        float fresh[3], old[3];
        putFloat(fresh, row.pixels[px - row.x0]);
        putFloat(old, oldPix[x]);
        for (int c = 0; c < 3; ++c) diff[x * 3 + c] = fresh[c] - old[c];
      }
    }
  });

  // The seam needs the covers only: it is found beside the hole filling.
  std::future<void> seamFound = std::async(std::launch::async, [&k] {
    computeSeam(k.oldCover, k.newCover, k.both, k.seam, k.fade, k.seamScratch);
  });
  struct Join {  // every way out waits for the seam's thread
    std::future<void>& f;
    ~Join() {
      if (f.valid()) f.wait();
    }
  } join{seamFound};
  fillHoles(k.difference, k.both, k.weight, k.filters);
  seamFound.get();
  const int levels = std::min(kFineLevels, maxPyramidLevels(w, h));
  k.weight[0].resize(w, h, 1);
  for (int y = 0; y < h; ++y) std::copy_n(k.seam.row(y), w, k.weight[0].row(y));

  mixBands(k.difference, k.weight, levels, k.low, k.filters, [&](int y, const float* fine, const float* low) {
    vigra::RGBValue<T>* out = &result_(o.x, o.y + y);
    const vigra::UInt8* both = &k.both(0, y);
    const float* fade = k.fade.row(y);
    for (int x = 0; x < w; ++x) {
      if (!both[x]) continue;
      float v[3];
      putFloat(v, out[x]);
      for (int c = 0; c < 3; ++c) v[c] += (fine ? fine[x * 3 + c] : 0.f) + fade[x] * low[x * 3 + c];
      out[x] = vigra::RGBValue<T>(toPixel<T>(v[0]), toPixel<T>(v[1]), toPixel<T>(v[2]));
    }
  });
}

template class LayerBlender<vigra::UInt8>;
template class LayerBlender<vigra::UInt16>;
template class LayerBlender<float>;

}  // namespace kjblend
