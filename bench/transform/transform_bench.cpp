// Cost of mapImageCoordinate over libpano13's bare executor on the same step list: a
// 2000 x 1000 equirectangular panorama from a 4000 x 3000 rectilinear photo with radial
// correction, every panorama pixel once. Compare the two times (target: below 1.05).
#include <benchmark/benchmark.h>

#include "algorithms/PTools/Transform.h"
#include "algorithms/pano13.h"

namespace {

using namespace ZerivBase;

struct Setup {
  Setup() {
    SrcPanoImage img;
    img.setSize(vigra::Size2D(4000, 3000));
    img.setProjection(0);
    img.setHFOV(70);
    img.setYaw(20);
    img.setPitch(5);
    img.setRadialDistortion({0.002, -0.01, 0.005, 1.0});
    options.setProjection(2);
    options.setHorizontalFov(360, false);
    options.setWidth(2000, false);
    options.setHeight(1000);
    transform.initPanoToImage(img, options);
  }
  PanoramaOptions options;
  PTools::Transform transform;
};

// The static is built on the first call and kept for the whole run. Both benchmarks call this
// before their timed loop, so they share one step list and neither time includes building it.
Setup& setup() {
  static Setup s;
  return s;
}

void BM_mapImageCoordinate(benchmark::State& state) {
  const PTools::Transform& t = setup().transform;
  for (auto _ : state) {
    double sum = 0;
    for (int y = 0; y < 1000; ++y) {
      for (int x = 0; x < 2000; ++x) {
        double sx, sy;
        if (t.mapImageCoordinate(sx, sy, x, y)) sum += sx + sy;
      }
    }
    // The sum has to count as used, or the compiler could drop the mapping calls whose cost is
    // measured.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 2000 * 1000);
}

void BM_bareExecuteStack(benchmark::State& state) {
  void* stack = const_cast<void*>(setup().transform.pano13Stack());
  for (auto _ : state) {
    double sum = 0;
    for (int y = 0; y < 1000; ++y) {
      for (int x = 0; x < 2000; ++x) {
        double sx, sy;
        // The executor counts from the image centres. Panorama x runs from 0 to 1999, so its
        // centre is 999.5 and pixel 0 goes in as -999.5. Adding 1999.5 and 1499.5, half of 3999
        // and 2999, turns the result back into pixel positions in the 4000 x 3000 photo.
        if (execute_stack_new(x - 999.5, y - 499.5, &sx, &sy, stack)) sum += sx + 1999.5 + sy + 1499.5;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 2000 * 1000);
}

BENCHMARK(BM_bareExecuteStack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mapImageCoordinate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
