// The nearest-feature transform over a 4000 x 2000 overlap box: masks in memory, and masks on
// disk under a block budget smaller than the two masks together.
#include <benchmark/benchmark.h>

#include <cmath>

#include <vigra/stdimage.hxx>

#include "panodata/ProgressDisplayMulti.h"
#include "vigra_ext/CachedFileImage.h"
#include "vigra_ext/blend/NearestFeatureTransform.h"

namespace {

// Times the same nearest-feature transform on two identical pairs of masks, one held in memory and
// one in file-backed images that cannot all stay loaded. Both cases fill their masks before the
// timed loop and start each iteration with zeroed label and seam images, so the difference between
// them comes from mask access.
constexpr int kWidth = 4000, kHeight = 2000;

// Two coverages with wavy edges that overlap in the middle of the box.
vigra::UInt8 panoramaCovers(int x, int y) { return x < 2400 + int(100 * std::sin(y / 100.0)) ? 255 : 0; }
// In row 0 the first mask covers columns 0 to 2399 and this one 1601 to 3999, an overlap of 799
// columns. The waves move each edge by at most 100, so every pixel is covered by at least one
// mask.
vigra::UInt8 imageCovers(int x, int y) { return x > 1600 + int(100 * std::sin(y / 80.0)) ? 255 : 0; }

void NearestFeatureInMemory(benchmark::State& state) {
  vigra::BImage pano(kWidth, kHeight), image(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      pano(x, y) = panoramaCovers(x, y);
      image(x, y) = imageCovers(x, y);
    }
  AppBase::DummyMultiProgressDisplay progress;
  for (auto _ : state) {
    vigra::BImage labels(kWidth, kHeight, vigra::UInt8(0)), seam(kWidth, kHeight, vigra::UInt8(0));
    vigra_ext::nearestFeatureTransform(vigra::destImageRange(pano), vigra::srcImage(image),
                                       vigra::destImage(labels), vigra::destImage(seam), progress);
    benchmark::DoNotOptimize(seam(kWidth / 2, kHeight / 2));
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}
BENCHMARK(NearestFeatureInMemory)->Unit(benchmark::kMillisecond);

void NearestFeatureCachedMasks(benchmark::State& state) {
  auto& director = vigra::CachedFileImageDirector::getInstance();
  director.setAllocation(4 * vigra::CachedFileImageDirector::kBlockSize);  // 8 MiB for 16 MB of masks
  {
    // The inner scope destroys both cached images before the budget is changed back.
    vigra::CachedFileImage<unsigned char> pano(kWidth, kHeight), image(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      // Each row is filled before the other image's row is fetched, so no two row pointers need to
      // stay valid together under the small budget.
      unsigned char* p = pano.fetchRowForWriting(y);
      for (int x = 0; x < kWidth; ++x) p[x] = panoramaCovers(x, y);
      unsigned char* m = image.fetchRowForWriting(y);
      for (int x = 0; x < kWidth; ++x) m[x] = imageCovers(x, y);
    }
    AppBase::DummyMultiProgressDisplay progress;
    for (auto _ : state) {
      vigra::BImage labels(kWidth, kHeight, vigra::UInt8(0)), seam(kWidth, kHeight, vigra::UInt8(0));
      vigra_ext::nearestFeatureTransform(vigra::destImageRange(pano), vigra::srcImage(image),
                                         vigra::destImage(labels), vigra::destImage(seam), progress);
      benchmark::DoNotOptimize(seam(kWidth / 2, kHeight / 2));
    }
    // The director's count after the last iteration, not an average per iteration.
    state.counters["cache_misses"] = double(director.cacheMisses());
  }
  // The director is shared by the whole process, so later benchmarks would otherwise inherit the
  // small budget.
  director.setAllocation(vigra::CachedFileImageDirector::kDefaultAllocation);
  state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}
BENCHMARK(NearestFeatureCachedMasks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
