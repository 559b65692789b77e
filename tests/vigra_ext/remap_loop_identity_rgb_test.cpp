// The remap loops with an identity map: an RGB float source comes out as it went in.
#include <gtest/gtest.h>

#include "tests/vigra_ext/remap_loop_support.h"

namespace {

using namespace remap_loop_test;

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

}  // namespace
