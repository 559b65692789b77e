#include "kjblend/BlendMemory.h"

#include "kjblend/CoarseDifference.h"
#include "kjblend/CroppedLayer.h"
#include "kjblend/LayerBlender.h"
#include "kjblend/OutputType.h"
#include "kjblend/RowBands.h"
#include "kjblend/SeamSearch.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <unistd.h>

namespace kjblend {
namespace {

// Each thread of the blend needs its stack, and may reserve a heap arena of its own (64 MiB
// of address space on 64-bit glibc). Arenas are made while there is room and kept: how many a
// blend makes depends on how many of its threads happen to run at once, so an arena made
// early may take room a canvas needs later.
constexpr std::uint64_t kThreadAddressSpace = (std::uint64_t(8) + 64) << 20;
// Libraries, codecs and rows that no image above accounts for.
constexpr std::uint64_t kBaseline = std::uint64_t(64) << 20;

// The working images of an overlap count their bytes; what they take beyond that:
// - each image of a large page or more is mapped in whole large pages, and where the system
//   grants huge pages the first touch makes a whole one resident: up to one page more each
//   (the pyramids' levels of the difference, the weight and the low frequencies, the seam's
//   weights, its cross-fade and its distance field);
// - the coverage masks, and the distance fields while they are small, come from the heap and
//   are made anew when an overlap needs more; the heap may keep the ones given back, once over,
//   unless they were larger than the largest block it ever serves from its own pages (glibc
//   maps those on their own and unmaps them when freed).
constexpr std::uint64_t kLargePage = std::uint64_t(2) << 20;
constexpr std::uint64_t kHeapKeepsBelow = std::uint64_t(32) << 20;
// Levels of the low frequencies the blender keeps at their own size, below the finest.
constexpr int kLowLevels = 3;

// What the heap may keep of an overlap's coverage masks and small distance fields once they
// are given back: they stay with it while the output is written, too.
std::uint64_t overlapHeapKept(vigra::Rect2D overlap) {
  const std::uint64_t plane = std::uint64_t(overlap.width()) * std::uint64_t(overlap.height());
  const auto kept = [](std::uint64_t bytes) { return bytes < kHeapKeepsBelow ? bytes : 0; };
  return 3 * kept(plane * sizeof(vigra::UInt8)) + 2 * kept(plane * sizeof(float));
}

std::uint64_t beyondOverlapBytes(vigra::Rect2D overlap) {
  const std::uint64_t w = std::uint64_t(overlap.width()), h = std::uint64_t(overlap.height());
  const std::uint64_t plane = w * h;
  std::uint64_t largeImages = 0;
  const auto count = [&largeImages](std::uint64_t bytes) { largeImages += bytes >= kLargePage; };
  for (int i = 0; i < 3; ++i) count(plane * sizeof(float));  // seam, fade, the distance field
  int level = 0;
  for (std::uint64_t lw = w, lh = h;; lw = (lw + 1) / 2, lh = (lh + 1) / 2, ++level) {
    count(lw * lh * 3 * sizeof(float));                             // difference
    if (level >= 1) count(lw * lh * sizeof(float));                 // weight
    if (level >= 1 && level <= kLowLevels) count(lw * lh * 3 * sizeof(float));  // low
    if (lw < 8 || lh < 8) break;
  }
  for (const std::uint64_t bytes : coarseDifferencePlanes(overlap.width(), overlap.height(),
                                                          LayerBlender<float>::fineLevels(overlap.width(), overlap.height())))
    count(bytes);
  return largeImages * kLargePage + overlapHeapKept(overlap);
}

// What the heap may keep of the seam search of an overlap once it is given back: its graph and
// cells, and (as measured with many threads at once) about a plane of floats more of the rows
// its threads take from their own heaps, where they are small enough to come from the heap.
std::uint64_t seamHeapKept(vigra::Rect2D overlap) {
  const auto kept = [](std::uint64_t bytes) { return bytes < kHeapKeepsBelow ? bytes : 0; };
  const std::uint64_t plane = std::uint64_t(overlap.width()) * std::uint64_t(overlap.height());
  return kept(seamSearchBytes(overlap.width(), overlap.height())) + kept(plane * sizeof(float));
}

std::uint64_t pixels(const vigra::Rect2D& r) { return std::uint64_t(r.width()) * std::uint64_t(r.height()); }
std::uint64_t pixels(vigra::Size2D s) { return std::uint64_t(s.x) * std::uint64_t(s.y); }

struct Cells {
  double scale;
  vigra::Size2D canvas;
  int x(int cell) const { return std::clamp(int(std::floor(cell / scale)), 0, canvas.x); }
  int y(int cell) const { return std::clamp(int(std::floor(cell / scale)), 0, canvas.y); }
  // Canvas pixels of cells [x0, x1) x [y0, y1).
  vigra::Rect2D rect(int x0, int y0, int x1, int y1) const { return vigra::Rect2D(x(x0), y(y0), x(x1), y(y1)); }
};

// The bytes of the whole pages that writes make resident in a canvas-sized image, pages being
// mapped on first touch; the writes come in address order.
class PagesWritten {
 public:
  PagesWritten(int width, std::uint64_t pixelBytes) : row_(std::uint64_t(width) * pixelBytes), pixel_(pixelBytes) {}
  // Columns [x0, x1) of row y.
  void add(int y, int x0, int x1) {
    if (x0 >= x1) return;
    const std::uint64_t start = std::uint64_t(y) * row_ + std::uint64_t(x0) * pixel_;
    std::uint64_t first = start / page_;
    const std::uint64_t last = (start + std::uint64_t(x1 - x0) * pixel_ - 1) / page_;
    if (pages_ > 0 && first <= last_) first = last_ + 1;
    if (first > last) return;
    pages_ += last - first + 1;
    last_ = last;
  }
  std::uint64_t bytes() const { return pages_ * page_; }

 private:
  const std::uint64_t page_ = std::uint64_t(::sysconf(_SC_PAGESIZE));
  std::uint64_t row_, pixel_, pages_ = 0, last_ = 0;
};

template <class T>
BlendMemory estimate(const LayerCoverage& layers, const std::string& outputType) {
  const vigra::Size2D canvas = layers.canvas;
  const Cells cells{layers.scale, canvas};
  BlendMemory need;
  if (layers.masks.empty() || canvas.x <= 0 || canvas.y <= 0) return need;
  const int gw = layers.masks.front().width(), gh = layers.masks.front().height();
  vigra::BImage blended(gw, gh, vigra::UInt8(0));
  std::uint64_t layerPixels[2] = {0, 0};  // the two buffers, each as large as its largest layer
  std::uint64_t workResident = 0, workMapped = 0, seamKept = 0, workKept = 0;
  for (std::size_t i = 0; i < layers.masks.size(); ++i) {
    const vigra::BImage& mask = layers.masks[i];
    if (mask.width() != gw || mask.height() != gh) continue;
    std::uint64_t spans = 0;
    int ox0 = gw, oy0 = gh, ox1 = -1, oy1 = -1;
    for (int y = 0; y < gh; ++y) {
      int first = gw, last = -1;
      for (int x = 0; x < gw; ++x) {
        if (!mask(x, y)) continue;
        first = std::min(first, x);
        last = x;
        if (blended(x, y)) {
          ox0 = std::min(ox0, x);
          ox1 = std::max(ox1, x);
          oy0 = std::min(oy0, y);
          oy1 = y;
        }
      }
      if (last >= 0) spans += pixels(cells.rect(first, y, last + 1, y + 1));
    }
    layerPixels[i % 2] = std::max(layerPixels[i % 2], std::min<std::uint64_t>(spans, pixels(canvas)));
    if (ox1 >= 0) {
      const vigra::Rect2D overlap = cells.rect(ox0, oy0, ox1 + 1, oy1 + 1);
      const std::uint64_t beyond = beyondOverlapBytes(overlap);
      workResident = std::max(workResident, LayerBlender<T>::overlapBytes(canvas, overlap, false) + beyond);
      workMapped = std::max(workMapped, LayerBlender<T>::overlapBytes(canvas, overlap, true) + beyond);
      seamKept = std::max(seamKept, seamHeapKept(overlap));
      workKept = std::max(workKept, overlapHeapKept(overlap));
    }
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x)
        if (mask(x, y)) blended(x, y) = 1;
  }
  // The canvas images where the layers write: the covered runs of each row, in whole pages.
  PagesWritten pixelPages(canvas.x, sizeof(typename LayerBlender<T>::Image::value_type));
  PagesWritten coverPages(int(CoverBits::rowBytes(canvas.x)), 1);  // a bit a pixel, a row in whole bytes
  std::vector<std::pair<int, int>> runs;  // canvas columns
  for (int gy = 0; gy < gh; ++gy) {
    runs.clear();
    for (int x = 0; x < gw;) {
      if (!blended(x, gy)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < gw && blended(x, gy)) ++x;
      runs.emplace_back(cells.x(start), cells.x(x));
    }
    for (int y = cells.y(gy); y < cells.y(gy + 1); ++y)
      for (const auto& [x0, x1] : runs) {
        pixelPages.add(y, x0, x1);
        coverPages.add(y, x0 / 8, (x1 + 7) / 8);
      }
  }
  const std::uint64_t buffers = CroppedLayer<T>::bytesFor(layerPixels[0], canvas.x) +
                                CroppedLayer<T>::bytesFor(layerPixels[1], canvas.x);
  const std::uint64_t buffersResident = CroppedLayer<T>::residentBytesFor(layerPixels[0], canvas.x) +
                                        CroppedLayer<T>::residentBytesFor(layerPixels[1], canvas.x);
  const std::uint64_t canvasResident = pixelPages.bytes() + coverPages.bytes() + LayerBlender<T>::canvasBytes(canvas, 0);
  const std::uint64_t encoder =
      outputEncoderBytes(outputType, std::uint64_t(canvas.x), std::uint64_t(canvas.y), int(sizeof(T)));
  // What the heap keeps of one overlap's seam search while the next one's arrays are made.
  need.resident = canvasResident + buffersResident + workResident + seamKept + kBaseline;
  // The working images and the layers' buffers are given back before the output is written;
  // its writer reads the covered spans only, beside what its encoder holds.
  // The seam search's arrays and the overlaps' masks come from the heap, which may keep them
  // while the output is written.
  need.resident = std::max(need.resident, canvasResident + encoder + seamKept + workKept + kBaseline);
  need.mapped = LayerBlender<T>::canvasBytes(canvas, pixels(canvas)) + buffers + workMapped + kBaseline +
                std::uint64_t(blendThreadCount() + 2) * kThreadAddressSpace + encoder;
  return need;
}

}  // namespace

BlendMemory estimateBlendMemory(const LayerCoverage& layers, int sampleBytes, const std::string& output) {
  const std::string type = output.empty() ? std::string("JPEG") : outputFileType(output, false);
  if (sampleBytes == 1) return estimate<vigra::UInt8>(layers, type);
  if (sampleBytes == 2) return estimate<vigra::UInt16>(layers, type);
  return estimate<float>(layers, type);
}

}  // namespace kjblend
