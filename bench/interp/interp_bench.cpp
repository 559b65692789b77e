// Nanoseconds per sample of every kernel over an RGB 8-bit photo, in memory and disk-cached,
// with and without a mask, at interior and at border positions. The positions come from a
// fixed seed; the samples are summed into a checksum so that none can be optimised away.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <vigra/basicimage.hxx>
#include <vigra/rgbvalue.hxx>

#include "vigra_ext/CachedFileImage.h"
#include "vigra_ext/interpolators/CachedInterpolators.h"

namespace {

using Pixel = vigra::RGBValue<unsigned char>;
using MemImage = vigra::BasicImage<Pixel>;
using CacheImage = vigra::CachedFileImage<Pixel>;
using Mask = vigra::BasicImage<unsigned char>;

constexpr int kWidth = 2048;
constexpr int kHeight = 1024;
constexpr int kPositions = 4096;

struct Position {
  double x, y;
};

// The two images hold the same pixels, so a kernel's memory and cached cases do the same
// arithmetic and differ in how they reach a pixel.
struct Scene {
  MemImage memory{kWidth, kHeight};
  CacheImage cached{kWidth, kHeight};
  Mask mask{kWidth, kHeight};
  std::vector<Position> interior, border;

  Scene() {
    std::mt19937 rng(5489);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < kHeight; ++y) {
      auto row = cached.pinRowForWriting(y);
      for (int x = 0; x < kWidth; ++x) {
        const Pixel p(byte(rng), byte(rng), byte(rng));
        memory(x, y) = p;
        row[x] = p;
        // About one mask pixel in sixteen (16 of 256 byte values) is zero, scattered singly rather
        // than in regions.
        mask(x, y) = byte(rng) < 16 ? 0 : 255;
      }
    }
    std::uniform_real_distribution<double> ix(20.0, kWidth - 20.0), iy(20.0, kHeight - 20.0);
    std::uniform_real_distribution<double> edge(-16.0, 16.0);
    for (int i = 0; i < kPositions; ++i) {
      interior.push_back({ix(rng), iy(rng)});
      // Alternate between the left/right and the top/bottom margins.
      if (i % 2)
        border.push_back({(i % 4 == 1 ? 0.0 : kWidth) + edge(rng), iy(rng)});
      else
        border.push_back({ix(rng), (i % 4 == 0 ? 0.0 : kHeight) + edge(rng)});
    }
  }
};

// Built on the first call, which comes from a benchmark body ahead of its timed loop; registering
// the cases doesn't build it.
Scene& scene() {
  static Scene s;
  return s;
}

// The extra pack is empty for plain interpolators and one mask byte for masked ones, so both kinds
// share this loop.
template <class Interp, class... Extra>
void run(benchmark::State& state, const Interp& interp, const std::vector<Position>& where,
         Extra&... extra) {
  std::uint64_t checksum = 0;
  for (auto _ : state) {
    for (const Position& p : where) {
      Pixel v;
      // A refused sample adds nothing to the checksum but still counts as one in ns/sample.
      if (interp.sample(p.x, p.y, v, extra...)) checksum += v.red() + v.green() + v.blue();
    }
    benchmark::DoNotOptimize(checksum);
  }
  // The rate is positions times iterations over time, and kInvert turns it into seconds per
  // sample: 4096 positions in 40.96 microseconds give 1e-8, printed as 10n.
  state.counters["ns/sample"] = benchmark::Counter(
      double(where.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // The sum runs over all iterations, so it compares between cases only at equal iteration counts.
  state.counters["checksum"] = double(checksum % 1000003);
}

template <class Kernel>
void registerKernel() {
  const std::string k = "kernel" + std::to_string(vigra_ext::kernelNumber<Kernel>());
  for (bool atBorder : {false, true}) {
    const std::string at = atBorder ? "/border" : "/interior";
    // The explicit return type keeps this from copying the vector, and atBorder is captured by
    // value because the benchmarks run after this loop has ended.
    auto where = [atBorder]() -> const std::vector<Position>& {
      return atBorder ? scene().border : scene().interior;
    };
    benchmark::RegisterBenchmark((k + "/memory/plain" + at).c_str(), [where](benchmark::State& s) {
      const vigra_ext::ImageInterpolator<MemImage, Kernel> i(vigra::srcImageRange(scene().memory), false);
      run(s, i, where());
    });
    benchmark::RegisterBenchmark((k + "/memory/masked" + at).c_str(), [where](benchmark::State& s) {
      const vigra_ext::MaskedImageInterpolator<MemImage, Mask, Kernel> i(
          vigra::srcImageRange(scene().memory), vigra::srcImageRange(scene().mask), false);
      unsigned char m;
      run(s, i, where(), m);
    });
    benchmark::RegisterBenchmark((k + "/cached/plain" + at).c_str(), [where](benchmark::State& s) {
      const vigra_ext::ImageInterpolator<CacheImage, Kernel> i(vigra::srcImageRange(scene().cached), false);
      run(s, i, where());
    });
    benchmark::RegisterBenchmark((k + "/cached/masked" + at).c_str(), [where](benchmark::State& s) {
      const vigra_ext::MaskedImageInterpolator<CacheImage, Mask, Kernel> i(
          vigra::srcImageRange(scene().cached), vigra::srcImageRange(scene().mask), false);
      unsigned char m;
      run(s, i, where(), m);
    });
  }
}

// Registers kernels 0 to kernelCount - 1, eight cases each.
template <std::size_t... I>
void registerAll(std::index_sequence<I...>) {
  (registerKernel<vigra_ext::KernelOf<int(I)>>(), ...);
}

}  // namespace

int main(int argc, char** argv) {
  // The cases must be registered before RunSpecifiedBenchmarks, which runs only what it finds
  // registered.
  registerAll(std::make_index_sequence<vigra_ext::kernelCount>{});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
