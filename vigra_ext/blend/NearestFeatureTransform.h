// Nearest-feature transform of two 8-bit masks over an overlap box: every pixel gets the two
// mask values of its nearest feature pixel (a pixel where the masks differ), in squared
// Euclidean distance. The second label image is the seam mask of the blend. Ties go to the
// feature above (column passes), then to the nearer column, then to the left.
//
// The masks are read row by row, twice, so cached masks are walked in block order; the
// column passes run on all columns of one row at a time, which gives the same result as
// running them column by column. The row passes of one row depend on that row alone, so a
// caller may have bands of rows run on several threads with the same result.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include <vigra/diff2d.hxx>
#include <vigra/utilities.hxx>

#include "zeriv_utils/diagnostics.h"

namespace vigra_ext {

namespace detail {

// The marker "no feature pixel in reach".
constexpr float kNoFeature = 1e20f;

// Leaves the floats of a growing array unset, as a plain new[] would: the passes write every
// one before they read it.
template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  // A request that cannot be had is std::bad_alloc from a plain null, never an abort of the
  // process (as under a sanitizer's allocator).
  T* allocate(std::size_t n) {
    void* p = n > std::size_t(-1) / sizeof(T) ? nullptr : ::operator new(n * sizeof(T), std::nothrow);
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using DistanceArray = std::vector<float, UnsetAllocator<float>>;

// Sizes a working array of the transform to one float per pixel, reusing what it holds; its
// values are left to the passes. `kept`: the array serves later runs too, so it grows with room
// to spare; one run's own array takes just what it needs. Failure to get it is reported and
// thrown as std::bad_alloc, never ends the process (the stitcher logs it and goes on).
inline float* sizeDistances(DistanceArray& array, int width, int height, const char* name, bool kept) {
  const std::uint64_t count = std::uint64_t(width) * std::uint64_t(height);
  bool had = count <= array.max_size();
  if (had) {
    try {
      if (count > array.capacity()) {
        // Grown from empty, so nothing is copied over; kept ones with room for slightly larger boxes.
        array.clear();
        const std::uint64_t room = kept ? count + count / 4 : count;
        array.reserve(std::size_t(std::min<std::uint64_t>(room, array.max_size())));
      }
      array.resize(std::size_t(count));
    } catch (const std::bad_alloc&) {
      had = false;
    }
  }
  if (!had) {
    ZERIV_ERROR("kjblend: out of memory (in nearestFeatureTransform for " << name << ")");
    throw std::bad_alloc();
  }
  return array.data();
}

inline float squaredOffset(std::int64_t d) { return static_cast<float>(std::uint64_t(d * d)); }

// Pops the progress task on every way out.
template <class Progress>
class ProgressTaskScope {
 public:
  using Task = std::decay_t<decltype(std::declval<Progress&>().topTask())>;
  ProgressTaskScope(Progress& progress, const char* shortMessage, const char* message) : progress_(progress) {
    Task task(shortMessage, message, 0.0, 0.0);
    progress_.pushTask(task);
  }
  ~ProgressTaskScope() { progress_.popTask(); }
  ProgressTaskScope(const ProgressTaskScope&) = delete;
  ProgressTaskScope& operator=(const ProgressTaskScope&) = delete;

 private:
  Progress& progress_;
};

// One row pass: for each column in walk order the best candidate among the columns already
// walked (Step = +1 rightwards, -1 leftwards). Ties go to the column nearer to x. The
// candidate list is kept as a stack of columns in walk order.
template <class OnPixel>
void rowPass(const float* column, int width, int step, std::vector<int>& list, std::vector<int>& kept,
             OnPixel&& onPixel) {
  list.clear();
  for (int i = 0; i < width; ++i) {
    const int x = step > 0 ? i : width - 1 - i;
    float best = column[x];
    int cur = x;
    kept.clear();
    kept.push_back(x);
    for (auto c = list.rbegin(); c != list.rend(); ++c) {
      const float dc = column[*c];
      const float dist = dc == kNoFeature ? kNoFeature : dc + squaredOffset(std::int64_t(x) - *c);
      if (best > dist) {
        best = dist;
        cur = *c;
        kept.push_back(*c);
      }
    }
    list.assign(kept.rbegin(), kept.rend());
    onPixel(x, cur, best);
  }
}

}  // namespace detail

// Runs band(begin, end) over bands of rows covering [0, rows), in any order or at once.
using NearestFeatureRowBands = std::function<void(int rows, const std::function<void(int begin, int end)>& band)>;

// The transform's working arrays (one float per pixel each). A caller that runs it many times
// keeps them, so their storage is had once and not at every run. After a run, distances holds
// the squared distance of every pixel to its nearest feature pixel, row-major, kNoFeature
// where there is none.
struct NearestFeatureArrays {
  detail::DistanceArray column;
  detail::DistanceArray distances;
};

// Labels every pixel of the box (the extent of mask1) with the mask values of its nearest
// feature pixel, then restricts them to the masks (a label is 0 wherever its mask is 0).
// labels1 and labels2 must be zero-filled by the caller: a pixel without any feature pixel in
// the box keeps what it holds. The working arrays are the caller's when arrays is not null
// (their distances are then the result's), else the run's own. Throws std::bad_alloc when
// they (8 bytes per pixel) cannot be had. The row passes run through rowBands when it is
// given, else on the calling thread.
template <class Mask1Iterator, class Mask1Accessor, class Mask2Iterator, class Mask2Accessor,
          class Label1Iterator, class Label1Accessor, class Label2Iterator, class Label2Accessor, class Progress>
void nearestFeatureTransform(vigra::triple<Mask1Iterator, Mask1Iterator, Mask1Accessor> mask1,
                             std::pair<Mask2Iterator, Mask2Accessor> mask2,
                             std::pair<Label1Iterator, Label1Accessor> labels1,
                             std::pair<Label2Iterator, Label2Accessor> labels2, Progress& progress,
                             NearestFeatureArrays* arrays = nullptr, const NearestFeatureRowBands& rowBands = {}) {
  const int width = mask1.second.x - mask1.first.x;
  const int height = mask1.second.y - mask1.first.y;
  detail::ProgressTaskScope<Progress> task(progress, "blend mask", "creating blend line");
  if (width <= 0 || height <= 0) return;
  NearestFeatureArrays own;
  NearestFeatureArrays& work = arrays ? *arrays : own;
  float* const dnfColumn = detail::sizeDistances(work.column, width, height, "dnfColumn", arrays != nullptr);
  float* const dnfLeft = detail::sizeDistances(work.distances, width, height, "dnfLeft", arrays != nullptr);
  const std::size_t stride = std::size_t(width);
  auto at = [stride](int x, int y) { return std::size_t(y) * stride + std::size_t(x); };

  // Per-column state of the column passes: feature seen, rows since it, its labels.
  std::vector<char> seen(stride);
  std::vector<std::int64_t> since(stride);
  std::vector<std::uint8_t> seen1(stride), seen2(stride);

  // Pass 1, down the columns; reads both masks row by row.
  {
    Mask1Iterator m1 = mask1.first;
    Mask2Iterator m2 = mask2.first;
    Label1Iterator l1 = labels1.first;
    Label2Iterator l2 = labels2.first;
    for (int y = 0; y < height; ++y, ++m1.y, ++m2.y, ++l1.y, ++l2.y) {
      auto r1 = m1.rowIterator();
      auto r2 = m2.rowIterator();
      auto o1 = l1.rowIterator();
      auto o2 = l2.rowIterator();
      float* col = dnfColumn + at(0, y);
      for (int x = 0; x < width; ++x, ++r1, ++r2, ++o1, ++o2) {
        const std::uint8_t a = mask1.third(r1);
        const std::uint8_t b = mask2.second(r2);
        if (a != b) {
          col[x] = 0.0f;
          labels1.second.set(a, o1);
          labels2.second.set(b, o2);
          seen1[x] = a;
          seen2[x] = b;
          seen[x] = 1;
          since[x] = 0;
        } else if (seen[x]) {
          col[x] = detail::squaredOffset(since[x]);
          labels1.second.set(seen1[x], o1);
          labels2.second.set(seen2[x], o2);
        } else {
          col[x] = detail::kNoFeature;
        }
        ++since[x];
      }
    }
    for (int x = 0; x < width; ++x) progress.increase();
  }

  // Pass 2, up the columns: a feature below replaces one above only when strictly nearer.
  std::fill(seen.begin(), seen.end(), 0);
  std::fill(since.begin(), since.end(), 0);
  {
    Label1Iterator l1 = labels1.first;
    Label2Iterator l2 = labels2.first;
    l1.y += height - 1;
    l2.y += height - 1;
    for (int y = height - 1; y >= 0; --y, --l1.y, --l2.y) {
      auto o1 = l1.rowIterator();
      auto o2 = l2.rowIterator();
      float* col = dnfColumn + at(0, y);
      for (int x = 0; x < width; ++x, ++o1, ++o2) {
        if (col[x] == 0.0f) {
          seen1[x] = labels1.second(o1);
          seen2[x] = labels2.second(o2);
          seen[x] = 1;
          since[x] = 0;
        } else if (seen[x] && col[x] > detail::squaredOffset(since[x])) {
          col[x] = detail::squaredOffset(since[x]);
          labels1.second.set(seen1[x], o1);
          labels2.second.set(seen2[x], o2);
        }
        ++since[x];
      }
    }
    for (int x = 0; x < width; ++x) progress.increase();
  }

  // Passes 3 and 4 along each row: rightwards fills dnfLeft, leftwards takes a strictly
  // nearer candidate from the right. Labels are read as these passes left them.
  const auto rowPasses = [&](int begin, int end) {
    std::vector<int> list, kept;
    list.reserve(stride);
    kept.reserve(stride);
    Label1Iterator l1 = labels1.first;
    Label2Iterator l2 = labels2.first;
    l1.y += begin;
    l2.y += begin;
    for (int y = begin; y < end; ++y, ++l1.y, ++l2.y) {
      auto o1 = l1.rowIterator();
      auto o2 = l2.rowIterator();
      const float* col = dnfColumn + at(0, y);
      float* left = dnfLeft + at(0, y);
      detail::rowPass(col, width, +1, list, kept, [&](int x, int cur, float best) {
        left[x] = best;
        labels1.second.set(labels1.second(o1 + cur), o1 + x);
        labels2.second.set(labels2.second(o2 + cur), o2 + x);
      });
      detail::rowPass(col, width, -1, list, kept, [&](int x, int cur, float best) {
        if (best < left[x]) {
          left[x] = best;  // the final distance; only x itself reads it
          labels1.second.set(labels1.second(o1 + cur), o1 + x);
          labels2.second.set(labels2.second(o2 + cur), o2 + x);
        }
      });
    }
  };
  if (rowBands) rowBands(height, rowPasses);
  else rowPasses(0, height);

  // Pass 5: restrict the labels to the masks, reading them row by row again.
  {
    Mask1Iterator m1 = mask1.first;
    Mask2Iterator m2 = mask2.first;
    Label1Iterator l1 = labels1.first;
    Label2Iterator l2 = labels2.first;
    for (int y = 0; y < height; ++y, ++m1.y, ++m2.y, ++l1.y, ++l2.y) {
      auto r1 = m1.rowIterator();
      auto r2 = m2.rowIterator();
      auto o1 = l1.rowIterator();
      auto o2 = l2.rowIterator();
      for (int x = 0; x < width; ++x, ++r1, ++r2, ++o1, ++o2) {
        if (mask1.third(r1) == 0) labels1.second.set(std::uint8_t(0), o1);
        if (mask2.second(r2) == 0) labels2.second.set(std::uint8_t(0), o2);
      }
    }
    progress.increase();
  }
}

}  // namespace vigra_ext

#include <vigra/stdimage.hxx>

#include "panodata/ProgressDisplayMulti.h"
#include "vigra_ext/CachedFileImage.h"

// Instances, built once in the library: in-memory masks (panorama alpha, image mask), and the
// disk-backed panorama alpha with a disk-backed image mask; labels in memory.
#define VIGRA_EXT_NEAREST_FEATURE_(Mask1It, Mask1Acc, Mask2It, Mask2Acc)                                  \
  void vigra_ext::nearestFeatureTransform(                                                                 \
      vigra::triple<Mask1It, Mask1It, Mask1Acc>, std::pair<Mask2It, Mask2Acc>,                             \
      std::pair<vigra::BImage::traverser, vigra::BImage::Accessor>,                                        \
      std::pair<vigra::BImage::traverser, vigra::BImage::Accessor>, AppBase::MultiProgressDisplay&,        \
      vigra_ext::NearestFeatureArrays*, const vigra_ext::NearestFeatureRowBands&)
#define VIGRA_EXT_NEAREST_FEATURE_MEMORY                                                    \
  VIGRA_EXT_NEAREST_FEATURE_(vigra::BImage::traverser, vigra::BImage::Accessor,             \
                             vigra::BImage::const_traverser, vigra::BImage::ConstAccessor)
#define VIGRA_EXT_NEAREST_FEATURE_CACHED                                                          \
  VIGRA_EXT_NEAREST_FEATURE_(vigra::CachedFileImage<unsigned char>::traverser,                    \
                             vigra::CachedFileImage<unsigned char>::Accessor,                     \
                             vigra::CachedFileImage<unsigned char>::const_traverser,              \
                             vigra::CachedFileImage<unsigned char>::ConstAccessor)
extern template VIGRA_EXT_NEAREST_FEATURE_MEMORY;
extern template VIGRA_EXT_NEAREST_FEATURE_CACHED;
