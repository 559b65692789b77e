// The threaded remap drivers over disk-cached source, destination and alpha under a budget
// of three blocks (the source alone needs five): the stripes share the images' caches and must give the one-thread result.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <vector>

#include "panodata/DoublePoint.h"
#include "panodata/ProgressDisplayMulti.h"
#include "vigra_ext/CachedFileImage.h"
#include "vigra_ext/ThreadManager.h"
#include "vigra_ext/interpolators/CachedRowAccess.h"
#include "vigra_ext/interpolators/CachedRowBand.h"
#include "vigra_ext/interpolators/Kernels.h"
#include "vigra_ext/remap/RemapImageThreaded.h"
#include "zeriv_utils/diagnostics.h"

namespace {

using Director = vigra::CachedFileImageDirector;
using RGB8 = vigra::RGBValue<unsigned char>;

struct Wave {
  bool mapImageCoordinate(double& sx, double& sy, double x, double y) const {
    sx = 0.9 * x + 3.25;
    sy = 0.95 * y + 0.15 * x - 2.5;  // each row reaches across every source block
    return true;
  }
};

class PlainRgb {
 public:
  bool hdrOutput() const { return false; }
  void setDitherSeed(std::uint32_t) {}
  vigra::RGBValue<double> applyRgb(const RGB8& v, const ZerivBase::DoublePoint&) { return v; }
};

// `workers`: the threads that run the stripes (0: one per stripe).
std::vector<RGB8> remap(int threads, int workers = 0) {
  vigra_ext::ThreadManager::instance()->setThreadCount(threads);
  vigra::CachedFileImage<RGB8> src(3000, 520), dest(3000, 100);
  vigra::CachedFileImage<unsigned char> alpha(3000, 100);
  for (int y = 0; y < 520; ++y) {
    RGB8* row = src.fetchRowForWriting(y);
    for (int x = 0; x < 3000; ++x)
      row[x] = RGB8(static_cast<unsigned char>(x), static_cast<unsigned char>(y), static_cast<unsigned char>(x ^ y));
  }
  PlainRgb pt;
  AppBase::DummyMultiProgressDisplay display;
  const vigra::CachedFileImage<RGB8>& c = src;
  vigra_ext::remapImageThreaded(c.upperLeft(), c.lowerRight(), c.accessor(), dest.upperLeft(),
                                dest.lowerRight(), dest.accessor(), alpha.upperLeft(),
                                alpha.accessor(), Wave{}, pt, vigra::Diff2D(0, 0),
                                vigra_ext::interp_bilin(), false, display, workers);
  std::vector<RGB8> out;
  for (int y = 0; y < 100; ++y) {
    const RGB8* row = dest.fetchRow(y);
    const unsigned char* a = alpha.fetchRow(y);
    for (int x = 0; x < 3000; x += 3) out.push_back(a[x] ? row[x] : RGB8(1, 2, 3));
  }
  vigra_ext::ThreadManager::instance()->setThreadCount(1);
  return out;
}

TEST(RemapCachedThreads, StripesSharingTheCacheGiveTheOneThreadResult) {
  std::ostringstream diag;
  std::ostream* previous = zeriv_utils::setDiagnosticStream(&diag);  // over-budget warnings
  Director::getInstance().reset();
  Director::getInstance().setAllocation(3 * Director::kBlockSize);
  const std::vector<RGB8> one = remap(1);
  const std::vector<RGB8> four = remap(4);
  EXPECT_TRUE(one == four);
  // The four stripes on more threads than stripes: bands of one stripe sampled and written
  // by several threads, each writing through its own pins.
  EXPECT_TRUE(one == remap(4, 9));
  Director::getInstance().reset();
  Director::getInstance().setAllocation(Director::kDefaultAllocation);
  zeriv_utils::setDiagnosticStream(previous);
}

}  // namespace
