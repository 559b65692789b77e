// The remap loops with an identity map: grey, RGB float and disk-cached sources come out as
// they went in, with and without a mask; pixels that do not map keep their value.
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

TEST(RemapLoop, IdentityMapReproducesRgbFloatSource) {
  vigra::BasicImage<RGBF> src(12, 11);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 12; ++x) src(x, y) = RGBF(x * 0.1f, y * 0.25f, (x + y) * 0.5f);
  for (int kernel : kIdentityKernels) {
    SCOPED_TRACE(kernel);
    vigra::BasicImage<RGBF> dest(12, 11);
    BImage alpha(12, 11);
    IdentityPhotometric pt;
    AppBase::DummyMultiProgressDisplay display;
    remapLoop(kernel, src, dest, alpha, FakeAffineTransform{}, pt, display);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 12; ++x) {
        ASSERT_EQ(src(x, y), dest(x, y)) << x << "," << y;
        ASSERT_EQ(255, alpha(x, y));
      }
  }
}

// The disk-cached road of the stitch jobs: cached source, destination and alpha, with no
// mask, an in-memory mask and a disk-cached one.
TEST(RemapLoop, IdentityMapReproducesCachedRgbSource) {
  CachedRGB8 src(19, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 19; ++x) setPixel(src, x, y, rgbPatternPixel<unsigned char>(x, y));
  BImage memMask(19, 9);
  fillMask(memMask);
  CachedAlpha diskMask(19, 9);
  fillMask(diskMask);
  for (int kernel : kIdentityKernels) {
    for (int variant = 0; variant < 3; ++variant) {
      SCOPED_TRACE(::testing::Message() << "kernel " << kernel << " variant " << variant);
      CachedRGB8 dest(19, 9);
      CachedAlpha alpha(19, 9);
      IdentityPhotometric pt;
      AppBase::DummyMultiProgressDisplay display;
      if (variant == 0) remapLoop(kernel, src, dest, alpha, FakeAffineTransform{}, pt, display);
      if (variant == 1)
        remapLoop(kernel, src, dest, alpha, FakeAffineTransform{}, pt, display, &memMask);
      if (variant == 2)
        remapLoop(kernel, src, dest, alpha, FakeAffineTransform{}, pt, display, &diskMask);
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 19; ++x) {
          const unsigned char a = variant == 0 ? 255 : memMask(x, y);
          ASSERT_EQ(a, pixel(alpha, x, y)) << x << "," << y;
          ASSERT_EQ(a ? pixel(src, x, y) : RGB8(0, 0, 0), pixel(dest, x, y)) << x << "," << y;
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
