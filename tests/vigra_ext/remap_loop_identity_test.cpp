// The remap loops with an identity map: a grey source comes out as it went in, with and
// without a mask, for every kernel; pixels that do not map keep their value. RGB float and
// disk-cached sources are in remap_loop_identity_rgb_test.cpp and _cached_test.cpp.
#include <gtest/gtest.h>

#include "tests/vigra_ext/remap_loop_support.h"

namespace {

using namespace remap_loop_test;

TEST(RemapLoop, IdentityMapReproducesGreySourceWithAndWithoutMask) {
  const auto src = greyPattern<unsigned char>(17, 13);
  BImage mask(17, 13);
  fillMask(mask);
  for (int kernel : kIdentityKernels) {
    SCOPED_TRACE(kernel);
    for (bool masked : {false, true}) {
      BImage dest(17, 13, static_cast<unsigned char>(7));
      BImage alpha(17, 13, static_cast<unsigned char>(9));
      IdentityPhotometric pt;
      AppBase::DummyMultiProgressDisplay display;
      remapLoop(kernel, src, dest, alpha, FakeAffineTransform{}, pt, display,
                masked ? &mask : nullptr);
      for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 17; ++x) {
          const unsigned char a = masked ? mask(x, y) : 255;
          ASSERT_EQ(a, alpha(x, y)) << x << "," << y;
          ASSERT_EQ(a ? src(x, y) : 7, dest(x, y)) << x << "," << y;
        }
    }
  }
}

TEST(RemapLoop, UnmappablePixelsKeepTheirValueAndGetAlphaZero) {
  const auto src = greyPattern<unsigned short>(10, 6);
  vigra::BasicImage<unsigned short> dest(10, 6, static_cast<unsigned short>(4321));
  BImage alpha(10, 6, static_cast<unsigned char>(33));
  FakeAffineTransform t;
  t.failFromColumn = 5;  // in panorama columns: the offset shifts it
  t.shiftX = -3.0;
  IdentityPhotometric pt;
  AppBase::DummyMultiProgressDisplay display;
  BImage* noMask = nullptr;
  remapLoopWith(vigra_ext::interp_nearest(), src, dest, alpha, t, pt, display, noMask,
                Diff2D(3, 0));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool mapped = x + 3 < 5;
      EXPECT_EQ(mapped ? 255 : 0, alpha(x, y));
      EXPECT_EQ(mapped ? src(x, y) : 4321, dest(x, y));
    }
}

}  // namespace
