// Key-point detection on an 800 x 600 photo and on the same photo at twice the size, at one
// thread and at all threads, also beside a busy process, and matching of six images with 2000 descriptors each (its threads follow
// the processors the process may use: compare a run pinned to one with `taskset`).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>

#include "bench/common/BusyNeighbours.h"
#include "bench/common/GridPhoto.h"
#include "bench/features/DetectOnThreads.h"
#include "stitch/matching/matchFeatures.h"
#include "stitch/zsift/SiftDetector.h"
#include "stitch/zsift/detectFeatures.h"
#include "platform/processors.h"

namespace {

const wxImage& photo() { return gridPhoto(); }
const wxImage& largePhoto() { return largeGridPhoto(); }

int allThreads() { return platform::processorCount(); }

void detectLoop(benchmark::State& state, const wxImage& img) {
  if (!img.IsOk()) {
    state.SkipWithError("grid6 photo missing");
    return;
  }
  const int threads = static_cast<int>(state.range(0));
  std::pair<std::size_t, int> run{0, 0};
  for (auto _ : state) run = detectOnThreads(img, threads);
  const std::size_t points = run.first;
  state.counters["threads"] = static_cast<double>(run.second);
  state.counters["keypoints"] = static_cast<double>(points);
  state.counters["keypoints/s"] = benchmark::Counter(
      static_cast<double>(points) * state.iterations(), benchmark::Counter::kIsRate);
  // Buffers per image stay the same whatever the octave count: no reallocation per octave.
  zsift::SiftDetector det;
  zsift::SiftImage* in = det.NewImage(img.GetHeight(), img.GetWidth());
  for (int r = 0; r < in->rows; ++r)
    for (int c = 0; c < in->cols; ++c) in->at(r, c) = img.GetRed(c, r);
  det.Detect(*in);
  state.counters["images"] = static_cast<double>(det.imageCount());
  state.counters["blurBuffers"] = static_cast<double>(det.scratchCount());
}

void BM_Detect800x600(benchmark::State& state) { detectLoop(state, photo()); }
void BM_Detect1600x1200(benchmark::State& state) { detectLoop(state, largePhoto()); }
// Two seconds a case: over the default half second one unlucky scheduling of the threads
// against other loads on a shared host moves the figure by a third.
constexpr double kDetectSeconds = 2.0;

BENCHMARK(BM_Detect800x600)
    ->Arg(1)
    ->Arg(allThreads())
    ->MinTime(kDetectSeconds)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detect1600x1200)
    ->Arg(1)
    ->Arg(allThreads())
    ->MinTime(kDetectSeconds)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Detection as the job's step calls it, from the grey picture to its key points: a fresh
// detector for every photo, or (reused) one the job keeps from photo to photo. Its threads
// follow the processors the process may use: pinned to one, it is one-thread detection.
void detectPhotoLoop(benchmark::State& state, const wxImage& img, bool reused) {
  if (!img.IsOk()) {
    state.SkipWithError("grid6 photo missing");
    return;
  }
  std::size_t points = 0;
  if (reused) {
    zsift::SiftDetector det;
    for (auto _ : state) points = zsift::detectFeatures(0, img, det).size();
  } else {
    for (auto _ : state) points = zsift::detectFeatures(0, img, 0, nullptr).size();
  }
  state.counters["keypoints"] = static_cast<double>(points);
}
void BM_DetectPhoto800x600(benchmark::State& state) { detectPhotoLoop(state, photo(), false); }
void BM_DetectPhoto1600x1200(benchmark::State& state) { detectPhotoLoop(state, largePhoto(), false); }
void BM_DetectPhotoReused800x600(benchmark::State& state) { detectPhotoLoop(state, photo(), true); }
void BM_DetectPhotoReused1600x1200(benchmark::State& state) {
  detectPhotoLoop(state, largePhoto(), true);
}
BENCHMARK(BM_DetectPhoto800x600)->MinTime(kDetectSeconds)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectPhoto1600x1200)->MinTime(kDetectSeconds)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectPhotoReused800x600)->MinTime(kDetectSeconds)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectPhotoReused1600x1200)->MinTime(kDetectSeconds)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same beside one busy process, which this case starts and ends itself: detection should
// lose no more than the processor the neighbour takes.
void BM_Detect800x600Busy(benchmark::State& state) {
  BusyNeighbours busy(1);
  if (!busy.running()) {
    state.SkipWithError("no busy process");
    return;
  }
  detectLoop(state, photo());
}
BENCHMARK(BM_Detect800x600Busy)
    ->Arg(allThreads())
    ->MinTime(kDetectSeconds)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

constexpr int kImages = 6;

struct MatchInput {
  std::vector<boost::shared_ptr<zsift::KeyPoint>> kps;
  std::vector<std::string> names;
};

// Six images in a ring; each shares 1000 features with either neighbour, seen with a little
// descriptor noise and shifted by a per-pair offset. detected: the values rounded to float, as
// the detector gives them.
MatchInput makeMatchInput(bool detected) {
  constexpr int kShared = 1000, kDim = 128;
  MatchInput in;
  auto& kps = in.kps;
  auto& names = in.names;
  std::mt19937 rng(5489);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> noise(0.0, 0.01);
  auto add = [&](int image, const std::vector<double>& base, double x, double y) {
    std::vector<double> d = base;
    double norm = 0;
    for (double& v : d) {
      v = std::fabs(v + noise(rng));
      norm += v * v;
    }
    for (double& v : d) {
      v /= std::sqrt(norm);
      if (detected) v = static_cast<float>(v);
    }
    boost::shared_ptr<zsift::KeyPoint> kp(new zsift::KeyPoint);
    kp->imageIndex = image;
    kp->x = static_cast<float>(x);
    kp->y = static_cast<float>(y);
    kp->detX = x;
    kp->detY = y;
    kp->SetDescriptor(d.data(), kDim);
    kps.push_back(kp);
    names.push_back("image" + std::to_string(image));
  };
  std::vector<double> base(kDim);
  for (int pair = 0; pair < kImages; ++pair) {
    for (int k = 0; k < kShared; ++k) {
      for (double& v : base) v = unit(rng) * unit(rng);
      const double x = 400 + unit(rng) * 400, y = unit(rng) * 600;
      add(pair, base, x, y);
      add((pair + 1) % kImages, base, x - 400, y + 3.0 * pair);
    }
  }
  return in;
}

void matchLoop(benchmark::State& state, const MatchSettings& settings, bool detected = false) {
  static const MatchInput drawn = makeMatchInput(false);
  static const MatchInput found = makeMatchInput(true);
  const MatchInput& in = detected ? found : drawn;
  std::size_t points = 0;
  for (auto _ : state) {
    std::vector<ZerivBase::ControlPoint> out;
    matchFeatures(in.names, kImages, in.kps, DetectionParams{}, 20, 40, nullptr, out, settings);
    points = out.size();
  }
  state.counters["threads"] =
      static_cast<double>(settings.threads > 0 ? settings.threads : allThreads());
  state.counters["controlPoints"] = static_cast<double>(points);
  state.counters["descriptors/s"] = benchmark::Counter(
      static_cast<double>(in.kps.size()) * state.iterations(), benchmark::Counter::kIsRate);
}

// As the stitch job runs it: one thread per processor the process may use.
void BM_Match6x2000(benchmark::State& state) { matchLoop(state, MatchSettings{}); }
BENCHMARK(BM_Match6x2000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same with descriptors of float values, as detection makes them.
void BM_Match6x2000Detected(benchmark::State& state) { matchLoop(state, MatchSettings{}, true); }
BENCHMARK(BM_Match6x2000Detected)->UseRealTime()->Unit(benchmark::kMillisecond);

// One thread against all, in one run.
void BM_Match6x2000Threads(benchmark::State& state) {
  MatchSettings settings;
  settings.threads = static_cast<int>(state.range(0));
  matchLoop(state, settings);
}
BENCHMARK(BM_Match6x2000Threads)
    ->Arg(1)
    ->Arg(allThreads())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
