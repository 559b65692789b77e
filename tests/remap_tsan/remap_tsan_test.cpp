// Threaded remaps of grey images with a pixel transform that dithers on every value, as the
// real one does for 8/16-bit output: the stripes must not share its generator, and the result
// must not depend on how the threads were scheduled.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include <vigra/basicimage.hxx>

#include "panodata/DoublePoint.h"
#include "panodata/ProgressDisplayMulti.h"
#include "vigra_ext/ThreadManager.h"
#include "vigra_ext/interpolators/Kernels.h"
#include "vigra_ext/remap/RemapImageThreaded.h"

namespace {

struct ShiftTransform {
  bool mapImageCoordinate(double& sx, double& sy, double x, double y) const {
    sx = 0.8 * x - 1.25;
    sy = 0.8 * y + 0.5;
    return true;
  }
};

// Draws one number per value, whatever the value: any shared use races.
class DitheringPhotometric {
 public:
  bool hdrOutput() const { return false; }
  void setDitherSeed(std::uint32_t seed) { generator_.seed(seed); }
  double apply(unsigned char v, const ZerivBase::DoublePoint&) {
    return v + static_cast<double>(generator_() % 100) / 100.0;
  }

 private:
  std::mt19937 generator_{5489};
};

using BImage = vigra::BasicImage<unsigned char>;

// `workers`: the threads that run the stripes (0: one per stripe).
BImage remapOnThreads(int threads, bool masked, int workers = 0) {
  vigra_ext::ThreadManager::instance()->setThreadCount(threads);
  BImage src(64, 64), mask(64, 64, static_cast<unsigned char>(255));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) src(x, y) = static_cast<unsigned char>((x * 3 + y * 5) % 200);
  BImage dest(40, 203), alpha(40, 203);
  DitheringPhotometric pt;
  AppBase::DummyMultiProgressDisplay display;
  if (masked)
    vigra_ext::remapImageAlphaThreaded(src.upperLeft(), src.lowerRight(), src.accessor(),
                                       mask.upperLeft(), mask.accessor(), dest.upperLeft(),
                                       dest.lowerRight(), dest.accessor(), alpha.upperLeft(),
                                       alpha.accessor(), ShiftTransform{}, pt, vigra::Diff2D(3, 0),
                                       vigra_ext::interp_cubic(), true, display, workers);
  else
    vigra_ext::remapImageThreaded(src.upperLeft(), src.lowerRight(), src.accessor(),
                                  dest.upperLeft(), dest.lowerRight(), dest.accessor(),
                                  alpha.upperLeft(), alpha.accessor(), ShiftTransform{}, pt,
                                  vigra::Diff2D(3, 0), vigra_ext::interp_bilin(), false, display,
                                  workers);
  vigra_ext::ThreadManager::instance()->setThreadCount(1);
  return dest;
}

TEST(RemapTsan, DitheredGreyRemapOnEightThreadsIsRaceFreeAndRepeatable) {
  for (bool masked : {false, true}) {
    const BImage first = remapOnThreads(8, masked);
    const BImage second = remapOnThreads(8, masked);
    for (int y = 0; y < first.height(); ++y)
      for (int x = 0; x < first.width(); ++x) ASSERT_EQ(first(x, y), second(x, y));
  }
}

// The eight stripes on fewer threads and on more: bands move between the threads, which
// sample ahead for each other and hand the stripes' corrections on; the result is the same.
TEST(RemapTsan, StripesOnFewerOrMoreThreadsGiveTheSameResult) {
  for (bool masked : {false, true}) {
    const BImage one = remapOnThreads(8, masked, 1);
    for (int workers : {3, 16}) {
      const BImage many = remapOnThreads(8, masked, workers);
      for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) ASSERT_EQ(one(x, y), many(x, y)) << workers << " workers";
    }
  }
}

}  // namespace
