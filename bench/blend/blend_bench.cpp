// Whole blends of generated layers: six 4000x2000 and ten 8000x4000, each layer overlapping
// its neighbours by a third. Reports wall time and the process's peak resident memory.
#include "kjblend/kjblendmain.h"
#include "platform/run_temp_dir.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <vigra/impexalpha.hxx>
#include <vigra/stdimage.hxx>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> makeLayers(int width, int height, int count) {
  const auto dir = platform::runTempDir() / ("layers" + std::to_string(width) + "x" + std::to_string(count));
  std::filesystem::create_directories(dir);
  std::vector<std::string> names;
  const int step = width / count;
  const int span = step + step / 2;
  for (int i = 0; i < count; ++i) {
    const std::string name = (dir / ("pano" + std::to_string(1000 + i).substr(0) + ".tif")).string();
    names.push_back(name);
    if (std::filesystem::exists(name)) continue;
    vigra::BRGBImage rgb(width, height, vigra::RGBValue<vigra::UInt8>(0, 0, 0));
    vigra::BImage alpha(width, height, vigra::UInt8(0));
    const int x0 = i * step, x1 = std::min(width, x0 + span);
    for (int y = 0; y < height; ++y)
      for (int x = x0; x < x1; ++x) {
        const int v = 40 + 15 * i + ((x / 16 + y / 16) % 2) * 30;
        rgb(x, y) = vigra::RGBValue<vigra::UInt8>(v, v / 2, 255 - v);
        alpha(x, y) = 255;
      }
    vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), vigra::ImageExportInfo(name.c_str()));
  }
  return names;
}

void BM_Blend(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
  const auto names = makeLayers(width, width / 2, count);
  std::vector<const char*> argv;
  for (const auto& n : names) argv.push_back(n.c_str());
  const std::string out = (platform::runTempDir() / "blend_out.tif").string();
  for (auto _ : state) {
    const int ok = kjblendmain(1, out.c_str(), argv.data(), count, 0, 70, 98, nullptr, 1000);
    if (!ok) state.SkipWithError("blend failed");
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["Mpx"] = width * (width / 2) / 1e6;
}

BENCHMARK(BM_Blend)->Args({4000, 6})->Args({8000, 10})->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
