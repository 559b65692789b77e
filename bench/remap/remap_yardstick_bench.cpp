// Our remap beside OpenCV's maps-plus-remap (its spherical warper: the maps, then cv::remap,
// bilinear), in one run: a 6000 x 4000 rectilinear photo of 90 degrees into its box of an
// 8000 x 4000 equirectangular panorama, on 1 and 8 threads. Ours also applies the EMoR
// response and dithers; OpenCV only samples. The two alternate within each case, so both see
// the same load. Counters: each one's milliseconds a panorama and OpenCV's time over ours.
// Built only where OpenCV is installed; nothing else needs it.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/stitching/detail/warpers.hpp>

#include <chrono>
#include <cmath>
#include <string>

#include "bench/remap/BigSetup.h"
#include "vigra_ext/ThreadManager.h"

namespace {

using RGB8 = vigra::RGBValue<unsigned char>;

// The rectilinear photo of the remap benchmark, and the same photo for OpenCV.
struct Setup {
  Setup() : ours(false) {
    const int w = ours.source.width(), h = ours.source.height();
    cvSource.create(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const RGB8& v = ours.source(x, y);
        cvSource.at<cv::Vec3b>(y, x) = cv::Vec3b(v.red(), v.green(), v.blue());
      }
    // The photo's focal length in pixels, centred, looking along the panorama's middle.
    const float f = float(w / 2) / std::tan(float(M_PI) / 4);
    K = (cv::Mat_<float>(3, 3) << f, 0, w / 2.f, 0, f, h / 2.f, 0, 0, 1);
    R = cv::Mat::eye(3, 3, CV_32F);
    const cv::Rect roi = warper.warpRoi(cvSource.size(), K, R);
    // The warper's x is 0 at the middle of the panorama, its y 0 at the zenith, as ours.
    region = vigra::Rect2D(vigra::Point2D(roi.x + kBigWidth / 2, roi.y), vigra::Size2D(roi.width, roi.height));
    region &= vigra::Rect2D(vigra::Size2D(kBigWidth, kBigHeight));
  }
  BigSetup ours;
  cv::Mat cvSource, K, R;
  cv::detail::SphericalWarper warper{float(kBigWidth / (2 * M_PI))};
  vigra::Rect2D region;
};

Setup& setup() {
  static Setup s;
  return s;
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Arg: threads for both.
void BM_RemapBesideOpenCV(benchmark::State& state) {
  Setup& s = setup();
  const int threads = static_cast<int>(state.range(0));
  vigra_ext::ThreadManager::instance()->setThreadCount(threads);
  cv::setNumThreads(threads);
  vigra::BasicImage<RGB8> dest(s.region.width(), s.region.height());
  vigra::BasicImage<unsigned char> alpha(s.region.width(), s.region.height());
  cv::Mat cvDest;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto pt = s.ours.pixelTransform();
    AppBase::DummyMultiProgressDisplay display;
    auto start = std::chrono::steady_clock::now();
    vigra_ext::remapImageWithInterpolator(s.ours.source.upperLeft(), s.ours.source.lowerRight(), s.ours.source.accessor(),
                                          dest.upperLeft(), dest.lowerRight(), dest.accessor(), alpha.upperLeft(),
                                          alpha.accessor(), s.region.upperLeft(), s.ours.transform, pt, false, 5, display);
    ours += since(start);
    start = std::chrono::steady_clock::now();
    s.warper.warp(s.cvSource, s.K, s.R, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cvDest);
    theirs += since(start);
    benchmark::DoNotOptimize(cvDest.data);
  }
  const double n = double(state.iterations());
  const double pixels = double(s.region.width()) * s.region.height();
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["opencv_ms"] = theirs / n * 1e3;
  state.counters["ours_MPix/s"] = pixels * 1e-6 * n / ours;
  state.counters["opencv_MPix/s"] = double(cvDest.total()) * 1e-6 * n / theirs;
  state.counters["opencv/ours"] = theirs / ours;
  state.SetLabel(std::to_string(threads) + " threads, " + std::to_string(s.region.width()) + " x " +
                 std::to_string(s.region.height()));
  vigra_ext::ThreadManager::instance()->setThreadCount(1);
}
BENCHMARK(BM_RemapBesideOpenCV)->Arg(1)->Arg(8)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
