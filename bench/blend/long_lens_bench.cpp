// The full-size blend of a long lens's grid: forty 12 MP photos at 30 degrees of horizontal
// view, four rows of ten, remapped into uncropped layers of a whole-sphere canvas (the stitch
// jobs' layers, written by the same export). Each layer holds about 11 MP of photo on a frame
// of the panorama's size, so the blend's cost should follow the photos, not 40 frames. At
// 46000 wide a frame is just under 4 GiB of samples; at 46898 (the width the save proposes
// for this set) it is past it. Reports wall time and the blend's peak resident memory; the
// layers are written by a child process. Run one case per process: the peak is the process's.
// layers_s: until the last layer is blended in; output_s: the output's writing. nearest_feature
// blends with the nearest-feature seams instead of the least-difference ones.
#include "kjblend/BlendMemory.h"
#include "kjblend/LayerReader.h"
#include "kjblend/kjblendmain.h"
#include "platform/run_temp_dir.h"
#include "vigra_ext/impex/ExportImageWithAlpha.h"
#include "zeriv_utils/virProgress.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vigra/stdimage.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 10, kRows = 4;
constexpr double kHfov = 30.0, kVfov = 22.7;  // a 4000x3000 photo's view
constexpr double kYawStep = 25.0, kPitchStep = 18.0;

// The photo's footprint on the equirectangular canvas: its rows widen away from the equator
// as a remapped rectilinear photo's do.
struct Footprint {
  int top = 0, bottom = 0;
  std::vector<std::pair<int, int>> spans;  // per row, canvas columns
  int left = 0, right = 0;
};

Footprint footprint(vigra::Size2D canvas, int index) {
  const double perDegree = canvas.x / 360.0;
  const double yaw = 50.0 + (index % kColumns) * kYawStep;
  const double pitch = ((index / kColumns) - (kRows - 1) / 2.0) * kPitchStep;
  Footprint f;
  f.top = int((90.0 - pitch - kVfov / 2) * perDegree);
  f.bottom = int((90.0 - pitch + kVfov / 2) * perDegree);
  f.left = canvas.x;
  const double pi = std::acos(-1.0);
  for (int y = f.top; y < f.bottom; ++y) {
    const double latitude = 90.0 - (y + 0.5) / perDegree;
    const double half = kHfov / 2 / std::cos(latitude * pi / 180.0) * perDegree;
    const int x0 = int(yaw * perDegree - half), x1 = int(yaw * perDegree + half);
    f.spans.emplace_back(x0, x1);
    f.left = std::min(f.left, x0);
    f.right = std::max(f.right, x1);
  }
  return f;
}

void writeLayer(const std::string& name, vigra::Size2D canvas, int index) {
  const Footprint f = footprint(canvas, index);
  const vigra::Size2D size(f.right - f.left, f.bottom - f.top);
  vigra::BRGBImage rgb(size);
  vigra::BImage alpha(size, vigra::UInt8(0));
  for (int y = 0; y < size.y; ++y) {
    const auto span = f.spans[std::size_t(y)];
    for (int x = span.first - f.left; x < span.second - f.left; ++x) {
      const int cx = x + f.left, cy = y + f.top;
      const int v = 60 + (cx * 7 + cy * 3) % 97 + ((cx / 32 + cy / 32) % 2) * 40;
      rgb(x, y) = vigra::RGBValue<vigra::UInt8>(v, (v + index * 5) % 256, 255 - v);
      alpha(x, y) = 255;
    }
  }
  vigra::ImageExportInfo info(name.c_str());
  info.setCompression("NONE");
  info.setXResolution(150.0);
  info.setYResolution(150.0);
  info.setPosition(vigra::Diff2D(0, 0));
  info.setCanvasSize(canvas);
  vigra_ext::exportPlacedImageWithAlpha(rgb.upperLeft(), rgb.lowerRight(), rgb.accessor(), alpha.upperLeft(),
                                        alpha.accessor(), vigra::Diff2D(f.left, f.top), canvas, info);
}

// Where the layers go: VELMORA_BENCH_FIXTURES keeps them from one run to the next.
bool keptLayers() {
  const char* dir = std::getenv("VELMORA_BENCH_FIXTURES");
  return dir && *dir;
}

std::vector<std::string> makeLayers(vigra::Size2D canvas) {
  const std::filesystem::path base = keptLayers() ? std::filesystem::path(std::getenv("VELMORA_BENCH_FIXTURES"))
                                                  : platform::runTempDir();
  const auto dir = base / ("grid40-" + std::to_string(canvas.x));
  std::filesystem::create_directories(dir);
  std::vector<std::string> names;
  for (int i = 0; i < kColumns * kRows; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d.tif", i);
    names.push_back((dir / number).string());
  }
  if (std::filesystem::exists(names.back())) return names;
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    try {
      for (int i = 0; i < kColumns * kRows; ++i) writeLayer(names[std::size_t(i)], canvas, i);
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return names;
}

// The save's estimate of the blend, from the footprints on a grid of 16-pixel cells.
kjblend::BlendMemory estimate(vigra::Size2D canvas, const std::string& output) {
  kjblend::LayerCoverage coverage;
  coverage.canvas = canvas;
  coverage.scale = 1.0 / 16;
  const vigra::Size2D grid((canvas.x + 15) / 16, (canvas.y + 15) / 16);
  for (int i = 0; i < kColumns * kRows; ++i) {
    const Footprint f = footprint(canvas, i);
    vigra::BImage mask(grid, vigra::UInt8(0));
    for (int y = f.top; y < f.bottom; ++y) {
      const auto span = f.spans[std::size_t(y - f.top)];
      for (int x = span.first / 16; x <= (span.second - 1) / 16; ++x) mask(x, y / 16) = 1;
    }
    coverage.masks.push_back(std::move(mask));
  }
  return kjblend::estimateBlendMemory(coverage, 1, output);
}

// When the last layer was blended in: the rest of the run writes the output.
class LayersTimer : public virProgress {
 public:
  explicit LayersTimer(int end) : end_(end) {}
  bool Update(int percent, int) override {
    if (percent < end_) layersDone = std::chrono::steady_clock::now();
    return true;
  }
  std::chrono::steady_clock::time_point layersDone;

 private:
  int end_;
};

void BM_BlendLongLensGrid(benchmark::State& state) {
  const int width = int(state.range(0));
  const bool jpeg = state.range(1) != 0;
  KjblendOptions options{};
  options.nearestFeatureSeams = state.range(2) != 0;
  const vigra::Size2D canvas(width, width / 2);
  const std::vector<std::string> names = makeLayers(canvas);
  if (names.empty()) {
    state.SkipWithError("cannot write the layers");
    return;
  }
  std::vector<const char*> argv;
  for (const auto& n : names) argv.push_back(n.c_str());
  const std::string out = (platform::runTempDir() / (jpeg ? "grid40_out.jpg" : "grid40_out.tif")).string();
  double layers = 0, output = 0;
  for (auto _ : state) {
    LayersTimer timer(100000);
    const auto start = std::chrono::steady_clock::now();
    if (!kjblendmainex(1, out.c_str(), argv.data(), int(argv.size()), 0, 0, 100000, &timer, 2000, &options))
      state.SkipWithError(kjblendlasterror());
    layers += std::chrono::duration<double>(timer.layersDone - start).count();
    output += std::chrono::duration<double>(std::chrono::steady_clock::now() - timer.layersDone).count();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["layers_s"] = benchmark::Counter(layers, benchmark::Counter::kAvgIterations);
  state.counters["output_s"] = benchmark::Counter(output, benchmark::Counter::kAvgIterations);
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  // The processors' time of the blend (the layers' writer is a child): what a loaded machine
  // leaves comparable.
  state.counters["cpu_s"] = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  state.counters["estimate_MiB"] = static_cast<double>(estimate(canvas, out).resident) / (1 << 20);
  // Gigabytes of disk: gone before the next size is written.
  std::error_code ec;
  if (!keptLayers()) std::filesystem::remove_all(std::filesystem::path(names.front()).parent_path(), ec);
  std::filesystem::remove(out, ec);
}

// The layers' reading alone, one after the other on one thread: what the blender's reading
// thread does while the layers are blended.
void BM_ReadLongLensLayers(benchmark::State& state) {
  const vigra::Size2D canvas(int(state.range(0)), int(state.range(0)) / 2);
  const std::vector<std::string> names = makeLayers(canvas);
  if (names.empty()) {
    state.SkipWithError("cannot write the layers");
    return;
  }
  kjblend::CroppedLayer<vigra::UInt8> layer;
  double covered = 0;
  for (auto _ : state) {
    covered = 0;
    for (const std::string& name : names) {
      kjblend::readCroppedLayer(vigra::ImageImportInfo(name.c_str()), vigra::Diff2D(0, 0), layer);
      covered += double(layer.box().area());
    }
  }
  state.counters["box_Mpx"] = covered / 1e6;
  std::error_code ec;
  if (!keptLayers()) std::filesystem::remove_all(std::filesystem::path(names.front()).parent_path(), ec);
}
BENCHMARK(BM_ReadLongLensLayers)->ArgName("width")->Arg(46000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

BENCHMARK(BM_BlendLongLensGrid)
    ->ArgNames({"width", "jpeg", "nearest_feature"})
    ->Args({46000, 0, 0})
    ->Args({46000, 0, 1})
    ->Args({46000, 1, 0})
    ->Args({46898, 0, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
