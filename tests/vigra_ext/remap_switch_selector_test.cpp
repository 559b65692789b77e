// The interpolator switches: each number reaches the driver of its own kernel, plain and
// masked, with the same pixels as the kernel's driver called directly.
#include <gtest/gtest.h>

#include <tuple>
#include <utility>

#include "tests/vigra_ext/remap_test_support.h"

namespace {

using namespace remap_test;
using vigra::Diff2D;
using BImage = vigra::BasicImage<unsigned char>;
using FImage = vigra::BasicImage<float>;

// The kernel each number must select, written out rather than taken from the dispatch table.
using Expected = std::tuple<vigra_ext::interp_cubic, vigra_ext::interp_spline16,
                            vigra_ext::interp_spline36, vigra_ext::interp_sinc<8>,
                            vigra_ext::interp_spline64, vigra_ext::interp_bilin,
                            vigra_ext::interp_nearest, vigra_ext::interp_sinc<32>>;

// Runs kernel N once through the switch, chosen by number, and once through the driver, given as a
// type, then compares destination and alpha. A failed ASSERT ends only this instantiation, so the
// remaining numbers are still tested.
template <std::size_t N>
void expectSelectorMatchesKernel(const FImage& src, const BImage& mask) {
  using Kernel = std::tuple_element_t<N, Expected>;
  for (bool masked : {false, true}) {
    SCOPED_TRACE(::testing::Message() << "selector " << N << " masked " << masked);
    // Both pairs start out alike, which matters because pixels that do not map keep their old
    // value and are compared too.
    FImage bySwitch(30, 20), direct(30, 20);
    BImage alphaSwitch(30, 20), alphaDirect(30, 20);
    IdentityPhotometric pt;
    AppBase::DummyMultiProgressDisplay display;
    // An identity map would not do here: the interpolating kernels reproduce the source under it,
    // and a mixed-up number would go unnoticed.
    const FakeAffineTransform t = slightScaling();
    if (masked) {
      // The switch takes the offset before the transform, the driver after the photometric
      // transform. The offset is not zero, so losing it or swapping its parts on the way would
      // shift the pixels.
      vigra_ext::remapImageAlphaWithInterpolator(
          src.upperLeft(), src.lowerRight(), src.accessor(), mask.upperLeft(), mask.accessor(),
          bySwitch.upperLeft(), bySwitch.lowerRight(), bySwitch.accessor(),
          alphaSwitch.upperLeft(), alphaSwitch.accessor(), Diff2D(2, 1), t, pt, false,
          static_cast<int>(N), display);
      vigra_ext::remapImageRegionAlpha(src.upperLeft(), src.lowerRight(), src.accessor(),
                                       mask.upperLeft(), mask.accessor(), direct.upperLeft(),
                                       direct.lowerRight(), direct.accessor(),
                                       alphaDirect.upperLeft(), alphaDirect.accessor(), t, pt,
                                       Diff2D(2, 1), Kernel(), false, display);
    } else {
      vigra_ext::remapImageWithInterpolator(
          src.upperLeft(), src.lowerRight(), src.accessor(), bySwitch.upperLeft(),
          bySwitch.lowerRight(), bySwitch.accessor(), alphaSwitch.upperLeft(),
          alphaSwitch.accessor(), Diff2D(2, 1), t, pt, false, static_cast<int>(N), display);
      vigra_ext::remapImageRegion(src.upperLeft(), src.lowerRight(), src.accessor(),
                                  direct.upperLeft(), direct.lowerRight(), direct.accessor(),
                                  alphaDirect.upperLeft(), alphaDirect.accessor(), t, pt,
                                  Diff2D(2, 1), Kernel(), false, display);
    }
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) {
        // Exact equality is intended even for floats, since both roads should run the same kernel
        // with the same arithmetic.
        ASSERT_EQ(direct(x, y), bySwitch(x, y)) << x << "," << y;
        ASSERT_EQ(alphaDirect(x, y), alphaSwitch(x, y)) << x << "," << y;
      }
  }
}

// The comma fold runs the numbers in ascending order, one instantiation each.
template <std::size_t... N>
void expectAllSelectors(const FImage& src, const BImage& mask, std::index_sequence<N...>) {
  (expectSelectorMatchesKernel<N>(src, mask), ...);
}

TEST(RemapSwitch, EachNumberSelectsItsKernel) {
  // The object is named so that it lasts to the end of the test; a temporary would be destroyed at
  // once.
  ThreadCountScope scope(3);
  FImage src(24, 16);
  BImage mask(24, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      // Values stay within 0 to 1 and jump between neighbours: x = 5, y = 2 gives 31 % 17 = 14,
      // stored as 0.875.
      src(x, y) = static_cast<float>((x * x + 3 * y) % 17) / 16.0f;
      // The mask is 0 wherever x or y is a multiple of 5, so masked-out lines run through the
      // whole image.
      mask(x, y) = static_cast<unsigned char>((x * y) % 5 ? 255 : 0);
    }
  // The count must match the number of entries in Expected: a larger one does not compile, a
  // smaller one silently leaves kernels untested.
  expectAllSelectors(src, mask, std::make_index_sequence<8>{});
}

}  // namespace
