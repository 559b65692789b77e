// Stripes that share their sampling through a band board give exactly what each stripe gives
// alone: the photometric correction, with its dither draws, stays with the stripe's own
// call and order. A helper's error reaches the stripe whose band it was sampling.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "algorithms/photometric/ResponseCurves.h"
#include "algorithms/photometric/ResponseTransform.h"
#include "tests/vigra_ext/remap_test_support.h"
#include "vigra_ext/interpolators/Kernels.h"
#include "vigra_ext/remap/BandBoard.h"
#include "vigra_ext/remap/RemapImageRegion.h"
#include "vigra_ext/remap/RemapImageThreaded.h"
#include "vigra_ext/remap/RemapSampling.h"

namespace {

using namespace remap_test;
using RGB8 = vigra::RGBValue<unsigned char>;
using Image = vigra::BasicImage<RGB8>;
using Alpha = vigra::BasicImage<unsigned char>;
using Photometric = ZerivBase::Photometric::InvResponseTransform<unsigned char, double>;

constexpr int kWidth = 180;
constexpr int kHeight = 100;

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

  // Stripe `i` of `rows` into dest and alpha, with the stripe's seed, optionally on a board.
  void stripe(const vigra_ext::StripeRows& rows, int i, Image& dest, Alpha& alpha,
              vigra_ext::BandBoard* board) const {
    Photometric pt(*pixelTransform);
    pt.setDitherSeed(5489 + static_cast<std::uint32_t>(i));
    AppBase::DummyMultiProgressDisplay display;
    vigra_ext::remapImageRegion(source.upperLeft(), source.lowerRight(), source.accessor(),
                                dest.upperLeft() + vigra::Diff2D(0, rows.begin),
                                dest.upperLeft() + vigra::Diff2D(kWidth, rows.end), dest.accessor(),
                                alpha.upperLeft() + vigra::Diff2D(0, rows.begin), alpha.accessor(),
                                transform, pt, vigra::Diff2D(0, rows.begin), vigra_ext::interp_bilin(),
                                false, display, kHeight, board, i);
  }

  // Every stripe alone, one after the other.
  void alone(int stripes, Image& dest, Alpha& alpha) const {
    for (int i = 0; i < stripes; ++i) stripe(vigra_ext::stripeRows(kHeight, stripes, i), i, dest, alpha, nullptr);
  }

  Image source;
  FakeAffineTransform transform;
  std::unique_ptr<Photometric> pixelTransform;
};

bool same(const Image& a, const Image& b, int rows = kHeight) {
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a(x, y) != b(x, y)) return false;
  return true;
}

bool same(const Alpha& a, const Alpha& b, int rows = kHeight) {
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a(x, y) != b(x, y)) return false;
  return true;
}

// Stripe 1 runs first and, done, samples the far bands of stripe 0 (as many as may wait
// ahead: two per stripe), which then samples the rest itself and corrects them all.
TEST(BandBoard, BandsSampledByAHelperGiveTheStripesOwnResult) {
  Fixture f;
  Image expected(kWidth, kHeight);
  Alpha expectedAlpha(kWidth, kHeight);
  f.alone(2, expected, expectedAlpha);

  const std::vector<vigra_ext::StripeRows> stripes{vigra_ext::stripeRows(kHeight, 2, 0),
                                                   vigra_ext::stripeRows(kHeight, 2, 1)};
  vigra_ext::BandBoard board(stripes, vigra_ext::detail::kBandRows);
  Image dest(kWidth, kHeight);
  Alpha alpha(kWidth, kHeight);
  f.stripe(stripes[1], 1, dest, alpha, &board);
  int other = 0;
  int band = 0;
  EXPECT_FALSE(board.claimHelp(other, band));  // four bands wait ahead: no room for more
  f.stripe(stripes[0], 0, dest, alpha, &board);
  EXPECT_FALSE(board.claimHelp(other, band));
  EXPECT_TRUE(same(expected, dest));
  EXPECT_TRUE(same(expectedAlpha, alpha));
}

// Whatever the threads happen to share, each thread count gives its stripes' own result.
TEST(BandBoard, ThreadedRemapEqualsItsStripesAlone) {
  Fixture f;
  for (int threads : {2, 3, 8}) {
    Image expected(kWidth, kHeight);
    Alpha expectedAlpha(kWidth, kHeight);
    f.alone(threads, expected, expectedAlpha);
    for (int round = 0; round < 5; ++round) {
      ThreadCountScope scope(threads);
      Image dest(kWidth, kHeight);
      Alpha alpha(kWidth, kHeight);
      Photometric pt(*f.pixelTransform);
      AppBase::DummyMultiProgressDisplay display;
      vigra_ext::remapImageThreaded(f.source.upperLeft(), f.source.lowerRight(), f.source.accessor(),
                                    dest.upperLeft(), dest.lowerRight(), dest.accessor(),
                                    alpha.upperLeft(), alpha.accessor(), f.transform, pt,
                                    vigra::Diff2D(0, 0), vigra_ext::interp_bilin(), false, display);
      ASSERT_TRUE(same(expected, dest)) << threads << " threads, round " << round;
      ASSERT_TRUE(same(expectedAlpha, alpha)) << threads << " threads, round " << round;
    }
  }
}

// The transform throws on row 20, inside stripe 0's third band, which the helper samples:
// stripe 0 writes its first two bands as alone and then fails with the helper's error.
TEST(BandBoard, AHelpersErrorReachesTheStripeOfTheBand) {
  Fixture f;
  f.transform.throwOnRow = 20;
  const std::vector<vigra_ext::StripeRows> stripes{vigra_ext::stripeRows(kHeight, 2, 0),
                                                   vigra_ext::stripeRows(kHeight, 2, 1)};
  Image expected(kWidth, kHeight);
  Alpha expectedAlpha(kWidth, kHeight);
  EXPECT_THROW(f.stripe(stripes[0], 0, expected, expectedAlpha, nullptr), std::runtime_error);

  vigra_ext::BandBoard board(stripes, vigra_ext::detail::kBandRows);
  Image dest(kWidth, kHeight);
  Alpha alpha(kWidth, kHeight);
  EXPECT_NO_THROW(f.stripe(stripes[1], 1, dest, alpha, &board));
  try {
    f.stripe(stripes[0], 0, dest, alpha, &board);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("transform failed on purpose", e.what());
  }
  const int written = 2 * vigra_ext::detail::kBandRows;
  EXPECT_TRUE(same(expected, dest, written));
  EXPECT_TRUE(same(expectedAlpha, alpha, written));
}

}  // namespace
