// The threads of a remap share its bands of rows through a band board: any thread samples
// any band and whoever holds a stripe's next band corrects it, yet every stripe comes out
// exactly as it does alone, with its own dither draws in its own order. A stripe that stalls
// holds up nobody, a failure ends only its stripe, and a cancelled run claims no more bands.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "algorithms/photometric/ResponseCurves.h"
#include "algorithms/photometric/ResponseTransform.h"
#include "tests/vigra_ext/remap_test_support.h"
#include "vigra_ext/interpolators/Kernels.h"
#include "vigra_ext/remap/BandBoard.h"
#include "vigra_ext/remap/RemapImageRegion.h"
#include "vigra_ext/remap/RemapImageThreaded.h"
#include "zeriv_utils/virProgress.h"

namespace {

using namespace remap_test;
using RGB8 = vigra::RGBValue<unsigned char>;
using Image = vigra::BasicImage<RGB8>;
using Alpha = vigra::BasicImage<unsigned char>;
using Photometric = ZerivBase::Photometric::InvResponseTransform<unsigned char, double>;
using vigra_ext::BandBoard;

constexpr int kWidth = 180;
constexpr int kHeight = 100;
constexpr int kBand = vigra_ext::detail::kBandRows;

// Holds up the thread that maps `stallRow` until a row in [waitFrom, waitTo) has been mapped
// by another (or a few seconds have passed, which the test then reports).
struct StallingTransform {
  FakeAffineTransform affine;
  int stallRow = -1;
  int waitFrom = 0;
  int waitTo = 0;
  struct Shared {
    std::mutex mutex;
    std::condition_variable seen;
    bool reached = false;
    bool timedOut = false;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();

  bool mapImageCoordinate(double& sx, double& sy, double x, double y) const {
    const int row = static_cast<int>(y);
    if (row >= waitFrom && row < waitTo) {
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->reached = true;
      }
      shared->seen.notify_all();
    }
    if (row == stallRow && x == 0) {
      std::unique_lock<std::mutex> lock(shared->mutex);
      if (!shared->seen.wait_for(lock, std::chrono::seconds(5), [&] { return shared->reached; }))
        shared->timedOut = true;
    }
    return affine.mapImageCoordinate(sx, sy, x, y);
  }
};

struct Fixture {
  Fixture() : source(200, 120) {
    for (int y = 0; y < source.height(); ++y)
      for (int x = 0; x < source.width(); ++x) source(x, y) = rgbPatternPixel<unsigned char>(x, y);
    transform.scale = 0.93;
    transform.shiftX = 3.3;
    transform.shiftY = 2.7;
    ZerivBase::SrcPanoImage photo;
    photo.setSize(vigra::Size2D(200, 120));
    photo.setResponseType(0);
    photo.setEMoRParams({0.2f, -0.1f, 0.05f, 0.0f, 0.01f});
    ZerivBase::Photometric::LUT output;
    ZerivBase::Photometric::fillEmorResponse(std::vector<float>(5, 0.0f), output);
    pixelTransform = std::make_unique<Photometric>(photo);
    pixelTransform->setOutput(1.0, output, 255.0);  // dithered: the draw order shows
  }

  // Stripe `i` of `rows` alone into dest and alpha, with the stripe's seed.
  template <class Transform>
  void stripe(const vigra_ext::StripeRows& rows, int i, Image& dest, Alpha& alpha,
              const Transform& t) const {
    Photometric pt(*pixelTransform);
    pt.setDitherSeed(5489 + static_cast<std::uint32_t>(i));
    AppBase::DummyMultiProgressDisplay display;
    vigra_ext::remapImageRegion(source.upperLeft(), source.lowerRight(), source.accessor(),
                                dest.upperLeft() + vigra::Diff2D(0, rows.begin),
                                dest.upperLeft() + vigra::Diff2D(kWidth, rows.end), dest.accessor(),
                                alpha.upperLeft() + vigra::Diff2D(0, rows.begin), alpha.accessor(),
                                t, pt, vigra::Diff2D(0, rows.begin), vigra_ext::interp_bilin(),
                                false, display);
  }

  // Every stripe alone, one after the other.
  void alone(int stripes, Image& dest, Alpha& alpha) const {
    for (int i = 0; i < stripes; ++i) stripe(vigra_ext::stripeRows(kHeight, stripes, i), i, dest, alpha, transform);
  }

  // The threaded driver over `stripes` stripes (the thread count) on `workers` threads.
  template <class Transform>
  void threaded(int stripes, int workers, Image& dest, Alpha& alpha, const Transform& t,
                AppBase::MultiProgressDisplay& display) const {
    ThreadCountScope scope(stripes);
    Photometric pt(*pixelTransform);
    vigra_ext::remapImageThreaded(source.upperLeft(), source.lowerRight(), source.accessor(),
                                  dest.upperLeft(), dest.lowerRight(), dest.accessor(),
                                  alpha.upperLeft(), alpha.accessor(), t, pt, vigra::Diff2D(0, 0),
                                  vigra_ext::interp_bilin(), false, display, workers);
  }

  Image source;
  FakeAffineTransform transform;
  std::unique_ptr<Photometric> pixelTransform;
};

bool same(const Image& a, const Image& b, int from = 0, int to = kHeight) {
  for (int y = from; y < to; ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a(x, y) != b(x, y)) return false;
  return true;
}

bool same(const Alpha& a, const Alpha& b, int from = 0, int to = kHeight) {
  for (int y = from; y < to; ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a(x, y) != b(x, y)) return false;
  return true;
}

// Whatever the threads happen to share, each thread count gives its stripes' own result;
// the same split on one thread, on as many as stripes, or on more, gives it too. Each
// stripe has several bands, many more than there are threads.
TEST(BandBoard, ThreadedRemapEqualsItsStripesAlone) {
  Fixture f;
  for (int threads : {2, 3, 8}) {
    Image expected(kWidth, kHeight);
    Alpha expectedAlpha(kWidth, kHeight);
    f.alone(threads, expected, expectedAlpha);
    for (int workers : {0, 1, 8, 13}) {
      for (int round = 0; round < 5; ++round) {
        Image dest(kWidth, kHeight);
        Alpha alpha(kWidth, kHeight);
        AppBase::DummyMultiProgressDisplay display;
        f.threaded(threads, workers, dest, alpha, f.transform, display);
        ASSERT_TRUE(same(expected, dest)) << threads << " threads, " << workers << " workers, round " << round;
        ASSERT_TRUE(same(expectedAlpha, alpha)) << threads << " threads, " << workers << " workers, round " << round;
      }
    }
  }
}

// The thread on stripe 0's first band stalls until the others have sampled rows of that
// stripe's later bands: they sample ahead for it, and the stalled thread, once it goes on,
// writes the waiting bands in order. The result is the stripes' own.
TEST(BandBoard, AStalledStripesBandsAreSampledByOthersAndWrittenInOrder) {
  Fixture f;
  Image expected(kWidth, kHeight);
  Alpha expectedAlpha(kWidth, kHeight);
  f.alone(2, expected, expectedAlpha);

  StallingTransform stalling;
  stalling.affine = f.transform;
  stalling.stallRow = 3;
  stalling.waitFrom = 3 * kBand;  // stripe 0 (rows 0-49) from its fourth band on
  stalling.waitTo = kHeight / 2;
  Image dest(kWidth, kHeight);
  Alpha alpha(kWidth, kHeight);
  AppBase::DummyMultiProgressDisplay display;
  f.threaded(2, 4, dest, alpha, stalling, display);
  EXPECT_FALSE(stalling.shared->timedOut) << "nobody sampled ahead of the stalled band";
  EXPECT_TRUE(same(expected, dest));
  EXPECT_TRUE(same(expectedAlpha, alpha));
}

// The transform throws on row 20, inside stripe 0's third band: on any number of threads
// stripe 0 writes its first two bands as alone and stops, stripe 1 is written whole, and the
// remap fails with the transform's error.
TEST(BandBoard, AFailureEndsOnlyItsStripe) {
  Fixture f;
  Image expected(kWidth, kHeight);
  Alpha expectedAlpha(kWidth, kHeight);
  f.alone(2, expected, expectedAlpha);
  FakeAffineTransform failing = f.transform;
  failing.throwOnRow = 20;
  for (int workers : {1, 2, 4}) {
    SCOPED_TRACE(workers);
    Image dest(kWidth, kHeight, RGB8(1, 2, 3));
    Alpha alpha(kWidth, kHeight, static_cast<unsigned char>(7));
    AppBase::DummyMultiProgressDisplay display;
    try {
      f.threaded(2, workers, dest, alpha, failing, display);
      FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ("transform failed on purpose", e.what());
    }
    const int written = 2 * kBand;
    EXPECT_TRUE(same(expected, dest, 0, written));
    EXPECT_TRUE(same(expectedAlpha, alpha, 0, written));
    EXPECT_EQ(RGB8(1, 2, 3), dest(5, written));
    EXPECT_EQ(7, alpha(5, kHeight / 2 - 1));
    EXPECT_TRUE(same(expected, dest, kHeight / 2, kHeight));
    EXPECT_TRUE(same(expectedAlpha, alpha, kHeight / 2, kHeight));
  }
}

struct Refusing : virProgress {
  bool Update(int, int) override { return false; }
};

// The caller's display refuses at the first report: the remap fails with its refusal, its
// task is taken off, and no band is claimed after it (on one thread: the first band alone).
TEST(BandBoard, ACancelledRemapClaimsNoMoreBands) {
  Fixture f;
  for (int workers : {1, 4}) {
    SCOPED_TRACE(workers);
    Refusing sink;
    AppBase::MultiProgressDisplay display(0.0, &sink);
    // One stripe of more than 100 rows, so that its rows are reported.
    Image tall(kWidth, 4 * kHeight);
    Alpha tallAlpha(kWidth, 4 * kHeight, static_cast<unsigned char>(7));
    ThreadCountScope scope(1);
    Photometric pt(*f.pixelTransform);
    EXPECT_THROW(vigra_ext::remapImageThreaded(f.source.upperLeft(), f.source.lowerRight(),
                                               f.source.accessor(), tall.upperLeft(),
                                               tall.lowerRight(), tall.accessor(),
                                               tallAlpha.upperLeft(), tallAlpha.accessor(),
                                               f.transform, pt, vigra::Diff2D(0, 0),
                                               vigra_ext::interp_bilin(), false, display, workers),
                 AppBase::ProgressCancelled);
    EXPECT_TRUE(display.taskStack().empty());
    if (workers == 1) {
      EXPECT_NE(7, tallAlpha(5, kBand - 1));
      EXPECT_EQ(7, tallAlpha(5, kBand));
    }
  }
}

// The board alone: claims in order, home stripe first; bands delivered out of order wait for
// the one before; a failure stops its stripe at the lowest failed band.
TEST(BandBoard, ClaimsDeliveriesAndFailures) {
  BandBoard board({3, 2}, 10);
  int s = -1;
  int b = -1;
  struct Claim {
    int home, stripe, band;
  };
  for (const Claim& c : {Claim{0, 0, 0}, Claim{1, 1, 0}, Claim{0, 0, 1}, Claim{1, 1, 1}, Claim{1, 0, 2}}) {
    ASSERT_TRUE(board.claim(c.home, s, b));
    EXPECT_EQ(c.stripe, s);
    EXPECT_EQ(c.band, b);
  }
  EXPECT_FALSE(board.claim(0, s, b));

  auto one = std::make_shared<int>(1);
  auto two = std::make_shared<int>(2);
  EXPECT_FALSE(board.deliver(0, 1, one));  // band 0 is not written yet: band 1 waits
  EXPECT_FALSE(board.deliver(0, 2, two));
  EXPECT_TRUE(board.deliver(0, 0, std::make_shared<int>(0)));
  int band = 0;
  EXPECT_EQ(one, board.corrected(0, band));
  EXPECT_EQ(1, band);
  EXPECT_EQ(two, board.corrected(0, band));
  EXPECT_EQ(2, band);
  EXPECT_EQ(nullptr, board.corrected(0, band));

  // Stripe 1: band 1 fails, then band 0: the lower one's error is the stripe's.
  EXPECT_EQ(nullptr, board.error());
  board.fail(1, 1, std::make_exception_ptr(std::runtime_error("later")), false);
  board.fail(1, 0, std::make_exception_ptr(std::runtime_error("first")), false);
  try {
    std::rethrow_exception(board.error());
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("first", e.what());
  }
  EXPECT_FALSE(board.deliver(1, 1, std::make_shared<int>(5)));  // beyond the failure: dropped
}

// With a cap of two bands ahead, a third claim ahead of the stripe's next band waits until
// that band is written.
TEST(BandBoard, ClaimsBeyondTheCapWaitForTheNextBand) {
  BandBoard board({10}, 2);
  int s = 0;
  int b = 0;
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(board.claim(0, s, b));
    EXPECT_EQ(k, b);
  }
  std::future<int> fourth = std::async(std::launch::async, [&] {
    int stripe = 0;
    int band = 0;
    return board.claim(0, stripe, band) ? band : -1;
  });
  EXPECT_EQ(std::future_status::timeout, fourth.wait_for(std::chrono::milliseconds(50)));
  ASSERT_TRUE(board.deliver(0, 0, nullptr));
  int band = 0;
  EXPECT_EQ(nullptr, board.corrected(0, band));
  ASSERT_EQ(std::future_status::ready, fourth.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(3, fourth.get());

  // Abandoned: nothing more to claim, and the remap's error is the abandoning one.
  board.abandon(std::make_exception_ptr(std::logic_error("stop")));
  EXPECT_FALSE(board.claim(0, s, b));
  EXPECT_THROW(std::rethrow_exception(board.error()), std::logic_error);
}

}  // namespace
