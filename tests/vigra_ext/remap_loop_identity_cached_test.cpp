// The remap loops with an identity map on the disk-cached road.
#include <gtest/gtest.h>

#include "tests/vigra_ext/remap_loop_support.h"

namespace {

using namespace remap_loop_test;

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

}  // namespace
