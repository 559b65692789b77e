// A 3000 x 2000 RGB 8-bit photo (rectilinear, radial correction, EMoR response, dithered
// 8-bit output) remapped into its region of a 4000 x 2000 equirectangular panorama through
// the real transforms: in memory on 1 and on all threads, and disk-cached on all threads
// under the stitch run's block budget; and the panorama-sized cases below, also beside busy
// processes. Counters: destination megapixels per second, and for the threaded runs the
// speed-up over one thread divided by the thread count (goal: 0.8 or more).
#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "algorithms/PTools/Transform.h"
#include "algorithms/photometric/ResponseCurves.h"
#include "bench/common/BusyNeighbours.h"
#include "bench/remap/BigSetup.h"
#include "platform/processors.h"
#include "vigra_ext/ThreadManager.h"
#include "vigra_ext/remap/RemapInstances.h"

namespace {

using namespace ZerivBase;
using RGB8 = vigra::RGBValue<unsigned char>;
using Photometric::InvResponseTransform;

constexpr int kPanoWidth = 4000;
constexpr int kPanoHeight = 2000;
// The photo's region of the panorama (60 degrees wide, centred).
const vigra::Rect2D kRegion(1650, 760, 2350, 1240);

struct Setup {
  Setup() {
    photo.setSize(vigra::Size2D(3000, 2000));
    photo.setProjection(0);
    photo.setHFOV(60);
    photo.setRadialDistortion({0.002, -0.01, 0.005, 1.0});
    photo.setResponseType(0);
    photo.setEMoRParams({0.2f, -0.1f, 0.05f, 0.0f, 0.01f});
    options.setProjection(2);
    options.setHorizontalFov(360, false);
    options.setWidth(kPanoWidth, false);
    options.setHeight(kPanoHeight);
    transform.initPanoToImage(photo, options);
    Photometric::fillEmorResponse(std::vector<float>(5, 0.0f), outputLut);

    memorySource.resize(3000, 2000);
    for (int y = 0; y < 2000; ++y)
      for (int x = 0; x < 3000; ++x)
        memorySource(x, y) = RGB8((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255);
    crop.resize(3000, 2000, 255);
  }
  InvResponseTransform<unsigned char, double> pixelTransform() const {
    InvResponseTransform<unsigned char, double> pt(photo);
    pt.setOutput(1.0, outputLut, 255.0);
    return pt;
  }
  SrcPanoImage photo;
  PanoramaOptions options;
  PTools::Transform transform;
  Photometric::LUT outputLut;
  vigra::BasicImage<RGB8> memorySource;
  vigra::BasicImage<unsigned char> crop;
};

Setup& setup() {
  static Setup s;
  return s;
}

std::map<int, double>& singleThreadSeconds() {
  static std::map<int, double> s;
  return s;
}

void report(benchmark::State& state, int kernel, int threads, double seconds) {
  const double pixels = double(kRegion.width()) * kRegion.height();
  state.counters["MPix/s"] =
      benchmark::Counter(pixels * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
  const double perIteration = seconds / double(state.iterations());
  if (threads == 1) {
    singleThreadSeconds()[kernel] = perIteration;
  } else if (singleThreadSeconds().count(kernel)) {
    state.counters["speedup/thread"] = singleThreadSeconds()[kernel] / perIteration / threads;
  }
}

// Args: kernel number, thread count (0: all processors).
void BM_RemapMemory(benchmark::State& state) {
  Setup& s = setup();
  const int kernel = static_cast<int>(state.range(0));
  const int threads = state.range(1) ? static_cast<int>(state.range(1)) : platform::processorCount();
  vigra_ext::ThreadManager::instance()->setThreadCount(threads);
  vigra::BasicImage<RGB8> dest(kRegion.width(), kRegion.height());
  vigra::BasicImage<unsigned char> alpha(kRegion.width(), kRegion.height());
  double seconds = 0;
  for (auto _ : state) {
    auto pt = s.pixelTransform();
    AppBase::DummyMultiProgressDisplay display;
    const auto start = std::chrono::steady_clock::now();
    vigra_ext::remapImageAlphaWithInterpolator(
        s.memorySource.upperLeft(), s.memorySource.lowerRight(), s.memorySource.accessor(),
        s.crop.upperLeft(), s.crop.accessor(), dest.upperLeft(), dest.lowerRight(),
        dest.accessor(), alpha.upperLeft(), alpha.accessor(), kRegion.upperLeft(), s.transform,
        pt, false, kernel, display);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetLabel(std::to_string(threads) + " threads");
  report(state, kernel, threads, seconds);
  vigra_ext::ThreadManager::instance()->setThreadCount(1);
}

void BM_RemapDiskCached(benchmark::State& state) {
  Setup& s = setup();
  const int kernel = static_cast<int>(state.range(0));
  static const bool budget = [] {
    vigra::CachedFileImageDirector::getInstance().setAllocation(524288000);
    return true;
  }();
  (void)budget;
  vigra_ext::ThreadManager::instance()->setThreadCount(platform::processorCount());
  vigra::CachedFileImage<RGB8> source(3000, 2000);
  for (int y = 0; y < 2000; ++y) {
    RGB8* row = source.fetchRowForWriting(y);
    for (int x = 0; x < 3000; ++x) row[x] = s.memorySource(x, y);
  }
  vigra::CachedFileImage<RGB8> dest(kRegion.width(), kRegion.height());
  vigra::CachedFileImage<unsigned char> alpha(kRegion.width(), kRegion.height());
  const vigra::CachedFileImage<RGB8>& src = source;
  double seconds = 0;
  for (auto _ : state) {
    auto pt = s.pixelTransform();
    AppBase::DummyMultiProgressDisplay display;
    const auto start = std::chrono::steady_clock::now();
    vigra_ext::remapImageAlphaWithInterpolator(
        src.upperLeft(), src.lowerRight(), src.accessor(), s.crop.upperLeft(), s.crop.accessor(),
        dest.upperLeft(), dest.lowerRight(), dest.accessor(), alpha.upperLeft(),
        alpha.accessor(), kRegion.upperLeft(), s.transform, pt, false, kernel, display);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetLabel(std::to_string(platform::processorCount()) + " threads");
  report(state, -1 - kernel, 1, seconds);
  vigra_ext::ThreadManager::instance()->setThreadCount(1);
}

BigSetup& bigSetup(bool sphere) {
  static BigSetup equirect(true);
  static BigSetup rectilinear(false);
  return sphere ? equirect : rectilinear;
}

std::map<std::string, double>& bigSingleSeconds() {
  static std::map<std::string, double> s;
  return s;
}

// One remap of the in-memory source into dest and alpha; its wall seconds.
double remapInMemory(BigSetup& s, int kernel, vigra::BasicImage<RGB8>& dest,
                     vigra::BasicImage<unsigned char>& alpha) {
  auto pt = s.pixelTransform();
  AppBase::DummyMultiProgressDisplay display;
  const auto start = std::chrono::steady_clock::now();
  vigra_ext::remapImageWithInterpolator(s.source.upperLeft(), s.source.lowerRight(), s.source.accessor(),
                                        dest.upperLeft(), dest.lowerRight(), dest.accessor(),
                                        alpha.upperLeft(), alpha.accessor(), vigra::Diff2D(0, 0),
                                        s.transform, pt, s.wrap, kernel, display);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string bigKey(bool sphere, int kernel, bool cached) {
  return std::to_string(sphere) + "/" + std::to_string(kernel) + "/" + std::to_string(cached);
}

double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Args: source (1 equirectangular, 0 rectilinear), kernel number, threads (0: all
// processors), disk-cached (1) or in memory (0), busy processes beside the remap (started and
// ended by the case). The speed-up is over the last idle one-thread run. "processors": the
// processor time the remap got over its wall time, what the scheduler left it.
void BM_RemapPanorama(benchmark::State& state) {
  const bool sphere = state.range(0) != 0;
  const int kernel = static_cast<int>(state.range(1));
  const int threads = state.range(2) ? static_cast<int>(state.range(2)) : platform::processorCount();
  const bool cached = state.range(3) != 0;
  const int busy = static_cast<int>(state.range(4));
  BigSetup& s = bigSetup(sphere);
  static const bool budget = [] {
    vigra::CachedFileImageDirector::getInstance().setAllocation(524288000);
    return true;
  }();
  (void)budget;
  vigra_ext::ThreadManager::instance()->setThreadCount(threads);
  double seconds = 0;
  double cpu = 0;
  BusyNeighbours neighbours(busy);
  if (!neighbours.running()) {
    state.SkipWithError("no busy process");
    return;
  }
  if (cached) {
    vigra::CachedFileImage<RGB8> source(s.source.width(), s.source.height());
    for (int y = 0; y < s.source.height(); ++y) {
      RGB8* row = source.fetchRowForWriting(y);
      for (int x = 0; x < s.source.width(); ++x) row[x] = s.source(x, y);
    }
    vigra::CachedFileImage<RGB8> dest(kBigWidth, kBigHeight);
    vigra::CachedFileImage<unsigned char> alpha(kBigWidth, kBigHeight);
    const vigra::CachedFileImage<RGB8>& src = source;
    for (auto _ : state) {
      auto pt = s.pixelTransform();
      AppBase::DummyMultiProgressDisplay display;
      const double cpuStart = processSeconds();
      const auto start = std::chrono::steady_clock::now();
      vigra_ext::remapImageWithInterpolator(src.upperLeft(), src.lowerRight(), src.accessor(),
                                            dest.upperLeft(), dest.lowerRight(), dest.accessor(),
                                            alpha.upperLeft(), alpha.accessor(), vigra::Diff2D(0, 0),
                                            s.transform, pt, s.wrap, kernel, display);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      cpu += processSeconds() - cpuStart;
    }
  } else {
    vigra::BasicImage<RGB8> dest(kBigWidth, kBigHeight);
    vigra::BasicImage<unsigned char> alpha(kBigWidth, kBigHeight);
    for (auto _ : state) {
      const double cpuStart = processSeconds();
      seconds += remapInMemory(s, kernel, dest, alpha);
      cpu += processSeconds() - cpuStart;
    }
  }
  const double pixels = double(kBigWidth) * kBigHeight;
  state.counters["MPix/s"] =
      benchmark::Counter(pixels * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
  const std::string key = bigKey(sphere, kernel, cached);
  const double perIteration = seconds / double(state.iterations());
  state.counters["processors"] = cpu / seconds;
  if (threads == 1 && busy == 0)
    bigSingleSeconds()[key] = perIteration;
  else if (bigSingleSeconds().count(key))
    state.counters["speedup"] = bigSingleSeconds()[key] / perIteration;
  state.SetLabel(std::string(sphere ? "equirect" : "rectilinear") + (cached ? " cached " : " memory ") +
                 std::to_string(threads) + " threads" +
                 (busy == 1 ? " beside 1 busy process"
                  : busy ? " beside " + std::to_string(busy) + " busy processes" : std::string()));
  vigra_ext::ThreadManager::instance()->setThreadCount(1);
}

void panoramaArgs(benchmark::internal::Benchmark* b) {
  for (int sphere : {1, 0})
    for (int kernel : {5, 0})
      for (int cached : {0, 1})
        for (int threads : {1, 8}) b->Args({sphere, kernel, threads, cached, 0});
}
BENCHMARK(BM_RemapPanorama)->Apply(panoramaArgs)->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The in-memory one-thread speed over all processors: iteration i runs on the i-th processor
// alone. The processors of a shared host differ by up to a third in speed, so one run on
// whichever the scheduler picked says little of what the threaded run, which uses all of them,
// is up against. Counters: the mean (which the threaded runs below compare with), the fastest
// and the slowest processor's time. Args: source, kernel.
void BM_RemapPanoramaEachProcessor(benchmark::State& state) {
  const bool sphere = state.range(0) != 0;
  const int kernel = static_cast<int>(state.range(1));
  BigSetup& s = bigSetup(sphere);
  vigra_ext::ThreadManager::instance()->setThreadCount(1);
  cpu_set_t all;
  CPU_ZERO(&all);
  if (sched_getaffinity(0, sizeof all, &all) != 0) {
    state.SkipWithError("no processor mask");
    return;
  }
  std::vector<int> processors;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) processors.push_back(c);
  vigra::BasicImage<RGB8> dest(kBigWidth, kBigHeight);
  vigra::BasicImage<unsigned char> alpha(kBigWidth, kBigHeight);
  remapInMemory(s, kernel, dest, alpha);  // the pages of dest and alpha, once
  std::vector<double> times;
  for (auto _ : state) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processors[times.size() % processors.size()], &one);
    sched_setaffinity(0, sizeof one, &one);
    times.push_back(remapInMemory(s, kernel, dest, alpha));
  }
  sched_setaffinity(0, sizeof all, &all);
  double sum = 0;
  for (double t : times) sum += t;
  bigSingleSeconds()[bigKey(sphere, kernel, false)] = sum / double(times.size());
  state.counters["fastest_ms"] = *std::min_element(times.begin(), times.end()) * 1e3;
  state.counters["slowest_ms"] = *std::max_element(times.begin(), times.end()) * 1e3;
  state.SetLabel(std::string(sphere ? "equirect" : "rectilinear") + " memory 1 thread on each of " +
                 std::to_string(processors.size()) + " processors");
}

// Remap (a) in memory on 8 threads beside one busy process (a user's machine at work on
// something else), and beside two and four, after the one-thread runs on every processor.
BENCHMARK(BM_RemapPanoramaEachProcessor)->Args({1, 5})->Args({1, 0})
    ->Iterations(platform::processorCount())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RemapPanorama)->Args({1, 5, 8, 0, 1})->Args({1, 5, 8, 0, 2})->Args({1, 5, 8, 0, 4})
    ->Args({1, 0, 8, 0, 1})->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cubic (0) and bilinear (5); one thread first, so that the threaded run can compare.
BENCHMARK(BM_RemapMemory)->Args({0, 1})->Args({0, 0})->Args({5, 1})->Args({5, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RemapDiskCached)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
