// The interpolator switches: the kernels differ where the selector test looks, an unknown
// number and sizes that do not fit raise an error before anything is written, and the
// library's instances with the real transforms link and run. That each number reaches the
// driver of its own kernel is in remap_switch_selector_test.cpp (apart, as every kernel's
// driver is compiled there twice over).
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/vigra_ext/remap_test_support.h"

namespace {

using namespace remap_test;
using vigra::Diff2D;
using BImage = vigra::BasicImage<unsigned char>;
using FImage = vigra::BasicImage<float>;

// Numbers 3 and 4 are neighbours, so swapping them is an easy slip. If both kernels gave the same
// pixels, the selector test could not notice it.
TEST(RemapSwitch, KernelsDifferSoTheSelectorTestHasTeeth) {
  // sinc<8> (3) and spline64 (4) both have 8 taps; their results must differ here.
  FImage src(24, 16);
  // The quadratic term keeps neighbours uneven. In row 10, columns 11, 12 and 13 hold 15, 4 and
  // 12, so different weights lead to different sums; a flat source would hide the difference.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) src(x, y) = static_cast<float>((x * x + 3 * y) % 17);
  FImage a(30, 20), b(30, 20);
  BImage alpha(30, 20);
  IdentityPhotometric pt;
  AppBase::DummyMultiProgressDisplay display;
  vigra_ext::remapImageWithInterpolator(src.upperLeft(), src.lowerRight(), src.accessor(),
                                        a.upperLeft(), a.lowerRight(), a.accessor(),
                                        alpha.upperLeft(), alpha.accessor(), Diff2D(0, 0),
                                        slightScaling(), pt, false, kSinc8, display);
  // Only the kernel number changes from the call above. Alpha is overwritten here, which is
  // harmless because just a and b are compared.
  vigra_ext::remapImageWithInterpolator(src.upperLeft(), src.lowerRight(), src.accessor(),
                                        b.upperLeft(), b.lowerRight(), b.accessor(),
                                        alpha.upperLeft(), alpha.accessor(), Diff2D(0, 0),
                                        slightScaling(), pt, false, kSpline64, display);
  // One pixel well inside the destination is enough to show that the two kernels are not
  // interchangeable.
  EXPECT_NE(a(12, 10), b(12, 10));
}

TEST(RemapSwitch, UnknownNumbersThrowAndWriteNothing) {
  const BImage src(8, 8, static_cast<unsigned char>(50));
  const BImage mask(8, 8, static_cast<unsigned char>(255));
  // The valid numbers run from 0 to 7, so 8 is the first one past the end; -1 and 1000 cover the
  // negative side and a number far out.
  for (int selector : {8, -1, 1000}) {
    SCOPED_TRACE(selector);
    // The fill values 3 and 4 differ from what a remap would write here, 50 for the pixel and 255
    // or 0 for alpha, so any write shows up.
    BImage dest(6, 6, static_cast<unsigned char>(3)), alpha(6, 6, static_cast<unsigned char>(4));
    IdentityPhotometric pt;
    RecordingDisplay display;
    // An unknown number raises std::invalid_argument, while sizes that do not fit raise
    // vigra::PreconditionViolation; callers can tell the two apart.
    EXPECT_THROW(vigra_ext::remapImageWithInterpolator(
                     src.upperLeft(), src.lowerRight(), src.accessor(), dest.upperLeft(),
                     dest.lowerRight(), dest.accessor(), alpha.upperLeft(), alpha.accessor(),
                     Diff2D(0, 0), FakeAffineTransform{}, pt, false, selector, display),
                 std::invalid_argument);
    EXPECT_THROW(vigra_ext::remapImageAlphaWithInterpolator(
                     src.upperLeft(), src.lowerRight(), src.accessor(), mask.upperLeft(),
                     mask.accessor(), dest.upperLeft(), dest.lowerRight(), dest.accessor(),
                     alpha.upperLeft(), alpha.accessor(), Diff2D(0, 0), FakeAffineTransform{},
                     pt, false, selector, display),
                 std::invalid_argument);
    // Both calls share this display, so a zero means that neither had opened its progress task
    // when it threw.
    EXPECT_EQ(0, display.pushes);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(3, dest(x, y));
        EXPECT_EQ(4, alpha(x, y));
      }
  }
}

TEST(RemapSwitch, SizesThatDoNotFitThrowBeforeAnythingIsWritten) {
  const BImage src(8, 8, static_cast<unsigned char>(50));
  // One column narrower than the 8 x 8 source, which it has to cover.
  const BImage smallMask(7, 8, static_cast<unsigned char>(255));
  BImage dest(6, 6, static_cast<unsigned char>(3));
  // One row short of the 6 x 6 destination. Each bad size in this test misses by a single row or
  // column, so a check that is off by one would fail.
  BImage smallAlpha(6, 5, static_cast<unsigned char>(4));
  BImage alpha(6, 6, static_cast<unsigned char>(4));
  IdentityPhotometric pt;
  RecordingDisplay display;
  // The range form is used because it carries the lower right corner of the alpha image; the form
  // with only an upper left iterator and accessor gives no size for a plain image.
  EXPECT_THROW(vigra_ext::remapImageWithInterpolator(
                   vigra::srcImageRange(src), vigra::destImageRange(dest),
                   vigra::destImageRange(smallAlpha), Diff2D(0, 0), FakeAffineTransform{}, pt,
                   false, kCubic, display),
               vigra::PreconditionViolation);
  // The full-size alpha is passed here, so only the mask can cause the exception.
  EXPECT_THROW(vigra_ext::remapImageAlphaWithInterpolator(
                   vigra::srcImageRange(src), vigra::srcImageRange(smallMask),
                   vigra::destImageRange(dest), vigra::destImageRange(alpha), Diff2D(0, 0),
                   FakeAffineTransform{}, pt, false, kCubic, display),
               vigra::PreconditionViolation);

  // Disk-cached images know their size: a destination alpha or a source alpha too small.
  vigra::CachedFileImage<vigra::RGBValue<unsigned char>> csrc(8, 8), cdest(6, 6);
  // calphaSmall lacks a row of the destination and cmaskSmall a row of the source; calpha fits,
  // which leaves the mask as the only misfit in the last call.
  vigra::CachedFileImage<unsigned char> calphaSmall(6, 5), cmaskSmall(8, 7), calpha(6, 6);
  EXPECT_THROW(vigra_ext::remapImageWithInterpolator(
                   csrc.upperLeft(), csrc.lowerRight(), csrc.accessor(), cdest.upperLeft(),
                   cdest.lowerRight(), cdest.accessor(), calphaSmall.upperLeft(),
                   calphaSmall.accessor(), Diff2D(0, 0), FakeAffineTransform{}, pt, false, kCubic,
                   display),
               vigra::PreconditionViolation);
  // Through the const reference the const upperLeft() is called, so the size check is also
  // exercised with a read-only mask iterator.
  const vigra::CachedFileImage<unsigned char>& constMask = cmaskSmall;
  EXPECT_THROW(vigra_ext::remapImageAlphaWithInterpolator(
                   csrc.upperLeft(), csrc.lowerRight(), csrc.accessor(), constMask.upperLeft(),
                   constMask.accessor(), cdest.upperLeft(), cdest.lowerRight(), cdest.accessor(),
                   calpha.upperLeft(), calpha.accessor(), Diff2D(0, 0), FakeAffineTransform{}, pt,
                   false, kCubic, display),
               vigra::PreconditionViolation);
  // Covers all four refused calls, plain and disk-cached, since they share the display.
  EXPECT_EQ(0, display.pushes);
  EXPECT_EQ(3, dest(0, 0));
  EXPECT_EQ(4, smallAlpha(0, 0));
}

// The library's instances with the real transform and photometric response: a transform that
// was never set up maps nothing, so every pixel gets alpha 0 and keeps its value.
TEST(RemapSwitch, LibraryInstancesRunWithTheRealTransforms) {
  // Left exactly as constructed, because the test relies on this transform failing for every
  // pixel.
  const ZerivBase::PTools::Transform unset;
  const ZerivBase::SrcPanoImage image;

  const BImage src(8, 8, static_cast<unsigned char>(50));
  // The mask is fully open, so an alpha of 0 can come only from the transform and not from a
  // masked-out sample.
  const BImage mask(8, 8, static_cast<unsigned char>(255));
  BImage dest(5, 4, static_cast<unsigned char>(3)), alpha(5, 4, static_cast<unsigned char>(4));
  ZerivBase::Photometric::InvResponseTransform<unsigned char, double> grey(image);
  AppBase::DummyMultiProgressDisplay display;
  vigra_ext::remapImageAlphaWithInterpolator(src.upperLeft(), src.lowerRight(), src.accessor(),
                                             mask.upperLeft(), mask.accessor(), dest.upperLeft(),
                                             dest.lowerRight(), dest.accessor(),
                                             alpha.upperLeft(), alpha.accessor(), Diff2D(0, 0),
                                             unset, grey, false, kCubic, display);
  // Column 4 of row 3 is the last pixel of the 5 x 4 destination, so the loop must have reached
  // the far corner. Alpha went from 4 to 0 while the pixel kept its 3.
  EXPECT_EQ(0, alpha(4, 3));
  EXPECT_EQ(3, dest(4, 3));

  using RGB8 = vigra::RGBValue<unsigned char>;
  vigra::CachedFileImage<RGB8> csrc(8, 8), cdest(5, 4);
  vigra::CachedFileImage<unsigned char> calpha(5, 4);
  // Set to a nonzero value first, so that the 0 read back at the end proves the loop wrote it.
  calpha.fetchRowForWriting(3)[4] = 9;
  // The first template argument is the channel type: unsigned char serves the RGB pixels here just
  // as it serves the grey ones above.
  ZerivBase::Photometric::InvResponseTransform<unsigned char, double> rgb(image);
  // Takes the other road through the library: disk-cached RGB images, no mask and the bilinear
  // kernel, where the call above used plain grey images, a mask and the cubic kernel.
  vigra_ext::remapImageWithInterpolator(csrc.upperLeft(), csrc.lowerRight(), csrc.accessor(),
                                        cdest.upperLeft(), cdest.lowerRight(), cdest.accessor(),
                                        calpha.upperLeft(), calpha.accessor(), Diff2D(0, 0),
                                        unset, rgb, false, kBilin, display);
  EXPECT_EQ(0, calpha.fetchRow(3)[4]);
}

}  // namespace
