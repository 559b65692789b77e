// The remap loops' HDR weight: it follows the sampled value per pixel type, not the corrected
// one, and a masked pixel needs a mask above zero.
#include <gtest/gtest.h>

#include <limits>

#include "tests/vigra_ext/remap_loop_support.h"

namespace {

using namespace remap_loop_test;

// The HDR weight of one sampled pixel (plain loop, identity photometric).
template <class P>
int hdrAlpha(const P& sampled) {
  // One pixel sampled by the nearest kernel through the identity map reaches the weight
  // uninterpolated, so alpha(0, 0) depends on that value alone. The destination is there because
  // the loop writes it; nothing reads it.
  vigra::BasicImage<P> src(1, 1, sampled);
  vigra::BasicImage<P> dest(1, 1);
  BImage alpha(1, 1);
  IdentityPhotometric pt;
  pt.hdr = true;
  AppBase::DummyMultiProgressDisplay display;
  remapLoopWith(vigra_ext::interp_nearest(), src, dest, alpha, FakeAffineTransform{}, pt, display);
  return alpha(0, 0);
}

TEST(RemapLoop, HdrWeightFollowsTheSampledValue) {
  EXPECT_EQ(200, hdrAlpha<unsigned char>(200));
  EXPECT_EQ(0, hdrAlpha<unsigned char>(0));
  // 16384 of 32767 scales to 127.504 and rounds up to 128.
  EXPECT_EQ(128, hdrAlpha<short>(16384));
  EXPECT_EQ(255, hdrAlpha<short>(32767));
  EXPECT_EQ(0, hdrAlpha<short>(-5));
  // 128 and 129 straddle the first rounding step: 65535 / 255 is 257, so 128 / 257 = 0.498 gives 0
  // and 129 / 257 = 0.502 gives 1.
  EXPECT_EQ(0, hdrAlpha<unsigned short>(128));
  EXPECT_EQ(1, hdrAlpha<unsigned short>(129));
  EXPECT_EQ(128, hdrAlpha<unsigned short>(32768));
  EXPECT_EQ(255, hdrAlpha<unsigned short>(65535));
  EXPECT_EQ(128, hdrAlpha<unsigned int>(2147483648u));
  EXPECT_EQ(255, hdrAlpha<unsigned int>(4294967295u));
  EXPECT_EQ(0, hdrAlpha<int>(-7));
  EXPECT_EQ(128, hdrAlpha<double>(0.5));
  EXPECT_EQ(255, hdrAlpha<double>(1.2));
  EXPECT_EQ(0, hdrAlpha<double>(-0.2));
  EXPECT_EQ(0, hdrAlpha<double>(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(128, hdrAlpha<float>(0.5f));
  EXPECT_EQ(255, hdrAlpha<float>(3.7f));
  // An RGB pixel is weighted by its largest channel, not by a mean: 0.8 * 255 = 204.
  EXPECT_EQ(204, hdrAlpha(vigra::RGBValue<double>(0.2, 0.8, 0.4)));
  // The exact product of 0.9f and 255 is about 229.499994, which rounds to 229; as a float it
  // becomes 229.5 and gives 230. Moving this weight to double arithmetic could change the result.
  EXPECT_EQ(230, hdrAlpha(vigra::RGBValue<float>(0.2f, 0.9f, 0.4f)));
  EXPECT_EQ(0, hdrAlpha(vigra::RGBValue<short>(-5, -2, -9)));
  EXPECT_EQ(128, hdrAlpha(vigra::RGBValue<unsigned short>(0, 32768, 0)));
  EXPECT_EQ(200, hdrAlpha(vigra::RGBValue<unsigned char>(10, 200, 30)));
}

TEST(RemapLoop, HdrWeightComesFromTheSampleNotTheCorrectedValue) {
  // The corrected value clamps at 255, the alpha still follows the sampled 64.
  EXPECT_EQ(255, convertedThroughLoop<unsigned char>(300.0, true, 64));
  // convertedThroughLoop returns only the destination pixel, so the same setup is repeated here to
  // read alpha.
  vigra::BasicImage<unsigned char> src(1, 1, static_cast<unsigned char>(64));
  BImage dest(1, 1), alpha(1, 1);
  IdentityPhotometric pt;
  pt.hdr = true;
  pt.forced = 300.0;
  AppBase::DummyMultiProgressDisplay display;
  remapLoopWith(vigra_ext::interp_nearest(), src, dest, alpha, FakeAffineTransform{}, pt, display);
  EXPECT_EQ(64, alpha(0, 0));
}

TEST(RemapLoop, MaskedHdrWeightNeedsANonZeroMask) {
  BImage src(3, 3, static_cast<unsigned char>(200));
  BImage mask(3, 3, static_cast<unsigned char>(100));
  for (bool hdr : {false, true}) {
    BImage dest(3, 3), alpha(3, 3);
    IdentityPhotometric pt;
    pt.hdr = hdr;
    AppBase::DummyMultiProgressDisplay display;
    remapLoopWith(vigra_ext::interp_bilin(), src, dest, alpha, FakeAffineTransform{}, pt, display,
                  &mask);
    // A mask of 100 passes through as alpha without HDR, but only opens the gate with it: scaling
    // the weight by the mask would give about 78 instead of 200. Both images are constant, so
    // bilinear sampling leaves 200 and 100 unchanged.
    EXPECT_EQ(hdr ? 200 : 100, alpha(1, 1));
  }
}

}  // namespace
