// Our detector beside OpenCV's SIFT (key points and descriptors), both on one thread, on the
// grid's photo at 800 x 600 and at 1600 x 1200, in one run: the two alternate within each case,
// so both see the same load. Counters: each one's milliseconds a photo, its key points, and
// our time over OpenCV's. Built only where OpenCV is installed; nothing else needs it.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <chrono>
#include <vector>

#include "bench/common/GridPhoto.h"
#include "bench/features/DetectOnThreads.h"

namespace {

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void besideSift(benchmark::State& state, const wxImage& img) {
  if (!img.IsOk()) {
    state.SkipWithError("grid6 photo missing");
    return;
  }
  cv::setNumThreads(1);
  cv::Mat grey(img.GetHeight(), img.GetWidth(), CV_8UC1);
  for (int r = 0; r < grey.rows; ++r)
    for (int c = 0; c < grey.cols; ++c) grey.at<unsigned char>(r, c) = img.GetRed(c, r);
  cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
  double ours = 0, theirs = 0;
  std::size_t ourPoints = 0;
  std::vector<cv::KeyPoint> points;
  cv::Mat descriptors;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    ourPoints = detectOnThreads(img, 1).first;
    ours += since(start);
    start = std::chrono::steady_clock::now();
    sift->detectAndCompute(grey, cv::noArray(), points, descriptors);
    theirs += since(start);
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["opencv_ms"] = theirs / n * 1e3;
  state.counters["ours_keypoints"] = double(ourPoints);
  state.counters["opencv_keypoints"] = double(points.size());
  state.counters["ours/opencv"] = ours / theirs;
}

void BM_Detect800x600BesideSift(benchmark::State& state) { besideSift(state, gridPhoto()); }
void BM_Detect1600x1200BesideSift(benchmark::State& state) { besideSift(state, largeGridPhoto()); }
BENCHMARK(BM_Detect800x600BesideSift)->MinTime(4.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detect1600x1200BesideSift)->MinTime(4.0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
