// The brightness estimate of 20 photos of 0.2 MP (two rows of ten around the horizon, stepped
// exposures and a lens falloff), against the geometry work every stitch does for the same
// photos: mapping each of their pixels once to the sphere. Counters give the estimate's time
// and the ratio of the two; the second run starts from the camera's exposures.
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "algorithms/photometric/EvenBrightness.h"
#include "bench/common/SteppedViews.h"

namespace {

using namespace ZerivBase;

struct Set {
  std::vector<stepped_views::View> views;
  stepped_views::Camera camera;
  Set() {
    camera.width = 516;
    camera.height = 388;
    camera.vb = -0.35;
    const double steps[] = {0, 1.2, -0.8, 0.4, -1.2, 0.6, 1.0, -0.3, 0.2, -0.6};
    int k = 0;
    for (double pitch : {12.0, -12.0})
      for (int i = 0; i < 10; ++i) {
        stepped_views::View v;
        v.yaw = -180 + 36.0 * i + (pitch > 0 ? 0 : 18);
        v.pitch = pitch;
        v.eev = steps[k++ % 10];
        views.push_back(v);
      }
  }
};

void BM_EvenBrightness20Photos(benchmark::State& state) {
  const Set set;
  StitchPanorama pano;
  stepped_views::placeViews(pano, set.views, set.camera);
  const std::vector<Photometric::SamplePicture> pictures = stepped_views::render(pano, set.views, set.camera);
  std::vector<const Photometric::SamplePicture*> pointers;
  for (const auto& p : pictures) pointers.push_back(&p);

  // The yardstick: every pixel of every photo mapped to the sphere once.
  const auto start = std::chrono::steady_clock::now();
  double sink = 0;
  PanoramaOptions sphere = pano.outputOptions();
  for (unsigned i = 0; i < pano.getImageCount(); ++i) {
    PTools::Transform t;
    t.initImageToPano(pano, i, sphere, vigra::Diff2D(0, 0));
    for (int y = 0; y < set.camera.height; ++y)
      for (int x = 0; x < set.camera.width; ++x) {
        double sx = 0, sy = 0;
        t.mapImageCoordinate(sx, sy, x, y);
        sink += sx;
      }
  }
  benchmark::DoNotOptimize(sink);
  const double yardstick = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // With the camera's exposures as starts, checked against the pixels first.
  std::vector<double> exif;
  if (state.range(0))
    for (const auto& v : set.views) exif.push_back(10 + v.eev);
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    StitchPanorama copy;
    stepped_views::placeViews(copy, set.views, set.camera);
    const auto t0 = std::chrono::steady_clock::now();
    const Photometric::BrightnessReport report = Photometric::evenBrightness(copy, pointers, exif);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
    benchmark::DoNotOptimize(report.samples);
  }
  state.counters["estimate_s"] = total / runs;
  state.counters["per_full_mapping"] = total / runs / yardstick;
}
BENCHMARK(BM_EvenBrightness20Photos)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
