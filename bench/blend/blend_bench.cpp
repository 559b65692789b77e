// Whole blends of generated layers. Dense: six 4000x2000 and ten 8000x4000, each layer
// overlapping its neighbours by a third. Sparse: the stitch jobs' kind of layer set, six
// photo-sized footprints on an 8000x4000 canvas, written uncompressed at the full canvas size
// or cropped to the footprint with position tags. Reports wall time and the process's peak
// resident memory; the layers are written by a child process, so the peak is the blend's.
// The sparse set is also blended into a JPEG file, the export dialog's format. And six 12 MP
// photos in a grid of three by two on their full-resolution canvas (31100x15550), cropped
// layers of one textured scene with a few places where the photos disagree, blended with
// seams along the least difference and with the nearest-feature rule, each in a child process
// of its own so that each peak is its own: the ratio of the two is what the seam search costs.
#include "kjblend/kjblendmain.h"
#include "platform/run_temp_dir.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vigra/impexalpha.hxx>
#include <vigra/stdimage.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs write in a child process, so its images do not count in this process's peak.
bool inChild(const std::function<void()>& write) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    try {
      write();
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Footprint {
  vigra::Rect2D rect;
  int index;
};

vigra::RGBValue<vigra::UInt8> pixel(int i, int x, int y) {
  const int v = 40 + 15 * i + ((x / 16 + y / 16) % 2) * 30;
  return vigra::RGBValue<vigra::UInt8>(v, v / 2, 255 - v);
}

// One layer file: the footprint painted on the canvas, written whole or cropped to it.
void writeLayer(const std::string& name, vigra::Size2D canvas, const Footprint& f, bool cropped,
                const char* compression) {
  const vigra::Rect2D frame = cropped ? f.rect : vigra::Rect2D(canvas);
  vigra::BRGBImage rgb(frame.size(), vigra::RGBValue<vigra::UInt8>(0, 0, 0));
  vigra::BImage alpha(frame.size(), vigra::UInt8(0));
  for (int y = f.rect.top(); y < f.rect.bottom(); ++y)
    for (int x = f.rect.left(); x < f.rect.right(); ++x) {
      rgb(x - frame.left(), y - frame.top()) = pixel(f.index, x, y);
      alpha(x - frame.left(), y - frame.top()) = 255;
    }
  vigra::ImageExportInfo info(name.c_str());
  if (compression) info.setCompression(compression);
  if (cropped) {
    info.setXResolution(150);
    info.setYResolution(150);
    info.setPosition(frame.upperLeft());
    info.setCanvasSize(canvas);
  }
  vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), info);
}

std::vector<std::string> makeLayers(const std::string& set, vigra::Size2D canvas, const std::vector<Footprint>& prints,
                                    bool cropped, const char* compression) {
  const auto dir = platform::runTempDir() / set;
  std::filesystem::create_directories(dir);
  std::vector<std::string> names;
  for (const Footprint& f : prints) names.push_back((dir / ("pano" + std::to_string(1000 + f.index) + ".tif")).string());
  if (std::filesystem::exists(names.back())) return names;
  if (!inChild([&] {
        for (std::size_t i = 0; i < prints.size(); ++i) writeLayer(names[i], canvas, prints[i], cropped, compression);
      }))
    return {};
  return names;
}

void blend(benchmark::State& state, const std::vector<std::string>& names, vigra::Size2D canvas,
           const char* output = "blend_out.tif") {
  if (names.empty()) {
    state.SkipWithError("cannot write the layers");
    return;
  }
  std::vector<const char*> argv;
  for (const auto& n : names) argv.push_back(n.c_str());
  const std::string out = (platform::runTempDir() / output).string();
  for (auto _ : state) {
    const int ok = kjblendmain(1, out.c_str(), argv.data(), int(argv.size()), 0, 70, 98, nullptr, 1000);
    if (!ok) state.SkipWithError("blend failed");
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["Mpx"] = canvas.x * double(canvas.y) / 1e6;
}

void BM_Blend(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
  const vigra::Size2D canvas(width, width / 2);
  const int step = width / count, span = step + step / 2;
  std::vector<Footprint> prints;
  for (int i = 0; i < count; ++i)
    prints.push_back({vigra::Rect2D(i * step, 0, std::min(width, i * step + span), canvas.y), i});
  blend(state, makeLayers("layers" + std::to_string(width) + "x" + std::to_string(count), canvas, prints, false, nullptr),
        canvas);
}

// Six 1600x1200 footprints in a row on the equator of an 8000x4000 canvas, each overlapping
// the next by a quarter: about 6 percent of the canvas.
std::vector<Footprint> sparseFootprints() {
  std::vector<Footprint> prints;
  for (int i = 0; i < 6; ++i) prints.push_back({vigra::Rect2D(vigra::Point2D(200 + i * 1200, 1400), vigra::Size2D(1600, 1200)), i});
  return prints;
}

void BM_BlendSparse(benchmark::State& state) {
  const bool cropped = state.range(0) != 0;
  const vigra::Size2D canvas(8000, 4000);
  blend(state, makeLayers(cropped ? "sparse-cropped" : "sparse-full", canvas, sparseFootprints(), cropped, "NONE"),
        canvas);
}

// The uncropped sparse set into a JPEG file (at the blender's own quality).
void BM_BlendSparseToJpeg(benchmark::State& state) {
  const vigra::Size2D canvas(8000, 4000);
  blend(state, makeLayers("sparse-full", canvas, sparseFootprints(), false, "NONE"), canvas, "blend_out.jpg");
}

// The scene all six photos see, a little brighter in some, and what only one of them saw.
vigra::RGBValue<vigra::UInt8> gridPixel(int i, int x, int y) {
  const double v = 120 + 40 * std::sin(x / 23.0) * std::cos(y / 31.0) + 12 * std::sin(x * 0.9 + y * 1.3);
  int g = int(v) + 4 * (i % 3);
  const int bx = (x / 700 + i) % 5, by = (y / 500) % 3;
  if (bx == 0 && by == 1 && (x % 700) < 120 && (y % 500) < 300) g = 40 + 30 * (i % 2);  // moved or near things
  const auto c = [](int v) { return vigra::UInt8(std::clamp(v, 0, 255)); };
  return vigra::RGBValue<vigra::UInt8>(c(g + 10), c(g), c(g - 25));
}

std::vector<std::string> makeGridLayers(vigra::Size2D canvas) {
  const auto dir = platform::runTempDir() / "grid12mp";
  std::filesystem::create_directories(dir);
  std::vector<std::string> names;
  std::vector<vigra::Rect2D> rects;
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col) {
      rects.emplace_back(vigra::Point2D(11150 + col * 2900, 5600 + row * 2200), vigra::Size2D(4000, 3000));
      names.push_back((dir / ("pano" + std::to_string(1000 + row * 3 + col) + ".tif")).string());
    }
  if (std::filesystem::exists(names.back())) return names;
  if (!inChild([&] {
        for (std::size_t i = 0; i < rects.size(); ++i) {
          const vigra::Rect2D& r = rects[i];
          vigra::BRGBImage rgb(r.size());
          vigra::BImage alpha(r.size(), vigra::UInt8(255));
          for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) rgb(x, y) = gridPixel(int(i), r.left() + x, r.top() + y);
          vigra::ImageExportInfo info(names[i].c_str());
          info.setCompression("NONE");
          info.setXResolution(150);
          info.setYResolution(150);
          info.setPosition(r.upperLeft());
          info.setCanvasSize(canvas);
          vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), info);
        }
      }))
    return {};
  return names;
}

void BM_BlendGrid12MP(benchmark::State& state) {
  const bool nearest = state.range(0) != 0;
  const vigra::Size2D canvas(31100, 15550);
  const std::vector<std::string> names = makeGridLayers(canvas);
  if (names.empty()) {
    state.SkipWithError("cannot write the layers");
    return;
  }
  const std::string out = (platform::runTempDir() / "grid12mp_out.tif").string();
  double seconds = 0, cpu = 0, peak = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      std::vector<const char*> argv;
      for (const auto& n : names) argv.push_back(n.c_str());
      KjblendOptions options{};
      options.nearestFeatureSeams = nearest;
      _exit(kjblendmainex(1, out.c_str(), argv.data(), int(argv.size()), 0, 70, 98, nullptr, 1000, &options) ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("blend failed");
      return;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    peak = std::max(peak, static_cast<double>(usage.ru_maxrss) / 1024.0);
  }
  state.counters["blend_s"] = benchmark::Counter(seconds, benchmark::Counter::kAvgIterations);
  // The processors' time: on a shared machine it compares the seam rules where the wall time cannot.
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.counters["peak_MiB"] = peak;
}

BENCHMARK(BM_Blend)->Args({4000, 6})->Args({8000, 10})->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_BlendSparse)->ArgName("cropped")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_BlendSparseToJpeg)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_BlendGrid12MP)->ArgName("nearest_feature")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
