// The application's stitch road at full size: six 3000 x 2000 RGB 8-bit photos into a
// 4000 x 2000 panorama, one uncompressed TIFF layer per image, with the stitch run's block
// budget and with a small one that forces swapping, on one thread and on all. Each run goes
// in a child process so that its peak memory is its own: the "peak_rss_MiB" counter is the
// child's maximum resident set size, the figure /usr/bin/time -v reports.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <vigra/impex.hxx>
#include <vigra/stdimage.hxx>

#include "mosaic/algorithms/MosaicFileOutputStitcher.h"
#include "panodata/Panorama.h"
#include "platform/processors.h"
#include "platform/run_temp_dir.h"
#include "vigra_ext/CachedFileImageDirector.h"
#include "vigra_ext/ThreadManager.h"

namespace {

constexpr int kSrcW = 3000;
constexpr int kSrcH = 2000;
constexpr int kImages = 6;
constexpr std::int64_t kStitchBudget = 524288000;  // the stitch run's budget
constexpr std::int64_t kSmallBudget = 16 << 20;

const std::vector<std::string>& sources() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> names;
    const auto dir = platform::runTempDir() / "bench_sources";
    std::filesystem::create_directories(dir);
    vigra::BRGBImage img(kSrcW, kSrcH);
    for (int i = 0; i < kImages; ++i) {
      for (int y = 0; y < kSrcH; ++y)
        for (int x = 0; x < kSrcW; ++x)
          img(x, y) = vigra::RGBValue<unsigned char>((x + 7 * i) & 255, y & 255, ((x ^ y) + 40 * i) & 255);
      names.push_back((dir / ("photo" + std::to_string(i) + ".tif")).string());
      vigra::ImageExportInfo info(names.back().c_str());
      info.setCompression("NONE");
      vigra::exportImage(vigra::srcImageRange(img), info);
    }
    return names;
  }();
  return files;
}

std::unique_ptr<ZerivBase::Panorama> document() {
  auto pano = std::make_unique<ZerivBase::Panorama>();
  for (int i = 0; i < kImages; ++i) {
    ZerivBase::SrcPanoImage img;
    img.setFilename(sources()[i]);
    img.setSize(vigra::Size2D(kSrcW, kSrcH));
    img.setProjection(0);
    img.setHFOV(70.0);
    img.setYaw(-180.0 + 60.0 * i + 30.0);
    pano->appendImage(img);
  }
  ZerivBase::PanoramaOptions o;
  o.setProjection(2);
  o.setHorizontalFov(360.0, false);
  o.setWidth(4000, false);
  o.setHeight(2000);
  o.outputFormat = 3;
  o.tiffCompression = "NONE";
  o.tiffSaveCropped = false;
  pano->assignOutputOptions(o);
  return pano;
}

// One stitch in a child process; its wall time and peak memory.
void stitchInChild(benchmark::State& state, std::int64_t budget, int threads) {
  sources();
  const auto out = platform::runTempDir() / "bench_out";
  std::filesystem::create_directories(out);
  double peakMiB = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      int code = 0;
      try {
        vigra::CachedFileImageDirector::getInstance().setAllocation(budget);
        vigra_ext::ThreadManager::instance()->setThreadCount(threads);
        auto pano = document();
        ZerivBase::MosaicFileOutputStitcher stitcher(*pano, nullptr, pano->outputOptions(),
                                                     pano->getActiveImageSet(), (out / "pano").string());
        code = stitcher.run() ? 0 : 1;
      } catch (...) {
        code = 2;
      }
      _exit(code);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(wall.count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the stitch failed");
    peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
  state.counters["peak_rss_MiB"] = peakMiB;
  state.counters["budget_MiB"] = static_cast<double>(budget >> 20);
  state.counters["threads"] = threads;
}

void BM_StitchSixPhotos(benchmark::State& state) {
  const std::int64_t budget = state.range(0) == 0 ? kStitchBudget : kSmallBudget;
  const int threads = state.range(1) == 0 ? 1 : platform::processorCount();
  stitchInChild(state, budget, threads);
}

BENCHMARK(BM_StitchSixPhotos)
    ->ArgNames({"small_budget", "all_threads"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
