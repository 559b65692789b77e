// Both conversions at the size of a large panorama: 8000 x 4000 to a strip of 2400-pixel
// faces, and that strip back to 7998 x 3999.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "publish/CubeStripConverter.h"
#include "publish/SphereToCubeConverter.h"

namespace {

constexpr int kHeight = 4000;
// The divisor is just under 5/3, so 4000 / 1.666666666 lands a hair above 2400 and the cast cuts
// it to 2400.
constexpr int kFace = static_cast<int>(kHeight / 1.666666666);

std::vector<unsigned char> smoothField(int width, int height) {
  std::vector<unsigned char> px(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &px[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<unsigned char>(128 + 100 * std::sin(x * 0.01));
      p[1] = static_cast<unsigned char>(128 + 100 * std::cos(y * 0.013));
      p[2] = static_cast<unsigned char>((x + y) & 0xff);
    }
  return px;
}

void BM_SphereToCubeStrip(benchmark::State& state) {
  const std::vector<unsigned char> src = smoothField(2 * kHeight, kHeight);
  for (auto _ : state) {
    SphereToCubeConverter converter(kFace);
    unsigned char* out = nullptr;
    if (converter.convert(src.data(), 2 * kHeight, kHeight, &out, nullptr, 0, 100, 0) != 1)
      state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(out);
    // The buffer is this loop's to free, and doing so each pass falls within the measured time; if
    // out is still null, free does nothing.
    std::free(out);
  }
  // Items are output pixels: 6 x 2400 x 2400 = 34,560,000 per pass.
  state.SetItemsProcessed(state.iterations() * 6LL * kFace * kFace);
}
BENCHMARK(BM_SphereToCubeStrip)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CubeStripToSphere(benchmark::State& state) {
  const std::vector<unsigned char> strip = smoothField(6 * kFace, kFace);
  // 2400 x 1.666666666 falls just short of 4000 and the cast drops the fraction, so the sphere
  // comes back 3999 high.
  const int outHeight = static_cast<int>(kFace * 1.666666666);
  for (auto _ : state) {
    CubeStripConverter converter(outHeight);
    unsigned char* out = nullptr;
    if (converter.convert(strip.data(), 6 * kFace, kFace, &out, nullptr, 0, 100) != 1)
      state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  // The sphere is twice as wide as high: 2 x 3999 x 3999 = 31,984,002 output pixels per pass.
  state.SetItemsProcessed(state.iterations() * 2LL * outHeight * outHeight);
}
BENCHMARK(BM_CubeStripToSphere)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
