// The remap loops with a fake affine transform and an identity photometric transform:
// identity maps, failed pixels, the value conversion and HDR weight per pixel type, and the
// "Remapping" progress cadence.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/vigra_ext/remap_test_support.h"

namespace {

using namespace remap_test;
using vigra::Diff2D;
using vigra_ext::withKernel;

using BImage = vigra::BasicImage<unsigned char>;
using RGBF = vigra::RGBValue<float>;
using RGB8 = vigra::RGBValue<unsigned char>;
using CachedRGB8 = vigra::CachedFileImage<RGB8>;
using CachedAlpha = vigra::CachedFileImage<unsigned char>;

template <class T>
T pixel(const vigra::BasicImage<T>& img, int x, int y) {
  return img(x, y);
}
template <class T>
T pixel(const vigra::CachedFileImage<T>& img, int x, int y) {
  return img.fetchRow(y)[x];
}
template <class T>
void setPixel(vigra::BasicImage<T>& img, int x, int y, const T& v) {
  img(x, y) = v;
}
template <class T>
void setPixel(vigra::CachedFileImage<T>& img, int x, int y, const T& v) {
  img.fetchRowForWriting(y)[x] = v;
}

// Runs the plain loop, or the masked one when a mask is given, with the kernel of a number.
template <class Src, class Dest, class Alpha, class Mask = BImage>
void remapLoop(int kernel, const Src& src, Dest& dest, Alpha& alpha, const FakeAffineTransform& t,
               IdentityPhotometric& pt, AppBase::MultiProgressDisplay& display,
               const Mask* mask = nullptr, Diff2D offset = Diff2D(0, 0)) {
  withKernel(kernel, [&](auto k) {
    if (mask)
      vigra_ext::remapImageRegionAlpha(src.upperLeft(), src.lowerRight(), src.accessor(),
                                       mask->upperLeft(), mask->accessor(), dest.upperLeft(),
                                       dest.lowerRight(), dest.accessor(), alpha.upperLeft(),
                                       alpha.accessor(), t, pt, offset, k, false, display);
    else
      vigra_ext::remapImageRegion(src.upperLeft(), src.lowerRight(), src.accessor(),
                                  dest.upperLeft(), dest.lowerRight(), dest.accessor(),
                                  alpha.upperLeft(), alpha.accessor(), t, pt, offset, k, false,
                                  display);
  });
}

constexpr int kIdentityKernels[] = {kNearest, kBilin, kCubic, kSpline16, kSpline36, kSpline64};

// A mask of 255, 100 and 0 patches.
template <class Mask>
void fillMask(Mask& m) {
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x)
      setPixel(m, x, y, static_cast<unsigned char>(x < 4 ? 0 : (y < 5 ? 100 : 255)));
}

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
  remapLoop(kNearest, src, dest, alpha, t, pt, display, noMask, Diff2D(3, 0));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool mapped = x + 3 < 5;
      EXPECT_EQ(mapped ? 255 : 0, alpha(x, y));
      EXPECT_EQ(mapped ? src(x, y) : 4321, dest(x, y));
    }
}

// One pixel, remapped with a photometric result forced to r.
template <class P>
P convertedThroughLoop(double r, bool hdr = false, P sampled = P()) {
  vigra::BasicImage<P> src(1, 1, sampled);
  vigra::BasicImage<P> dest(1, 1);
  BImage alpha(1, 1);
  IdentityPhotometric pt;
  pt.forced = r;
  pt.hdr = hdr;
  AppBase::DummyMultiProgressDisplay display;
  remapLoop(kNearest, src, dest, alpha, FakeAffineTransform{}, pt, display);
  return dest(0, 0);
}

template <class P>
struct ConversionCase {
  double corrected;
  P written;
};

template <class P>
void expectConversions(std::initializer_list<ConversionCase<P>> cases) {
  for (const auto& c : cases)
    EXPECT_EQ(c.written, convertedThroughLoop<P>(c.corrected)) << "corrected " << c.corrected;
}

TEST(RemapLoop, CorrectedValuesAreConvertedPerPixelType) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  expectConversions<unsigned char>(
      {{254.5, 255}, {254.49, 254}, {255.3, 255}, {255.7, 255}, {0.49, 0}, {-3.0, 0}, {nan, 0}});
  expectConversions<short>(
      {{-1.2, 0}, {-40000, 0}, {32766.5, 32767}, {40000, 32767}, {-5.0, 0}, {nan, 0}});
  expectConversions<unsigned short>({{1.5, 2}, {65534.5, 65535}, {70000, 65535}, {nan, 0}});
  expectConversions<int>({{1.5, 2}, {2.5, 3}, {2.4999, 2}, {3e9, 2147483647}, {-3.2, 0}});
  expectConversions<unsigned int>({{5e9, 4294967295u}, {4294967294.7, 4294967295u}, {nan, 0u}});
  expectConversions<double>({{-3.2, 0.0}, {2.5, 2.5}, {1e10, 1e10}});
  expectConversions<float>({{-0.3, 0.0f}, {5.0, 5.0f}});
}

TEST(RemapLoop, RgbChannelsAreConvertedOneByOne) {
  // Sampled (100, 200, 50) through the identity: a negative step per channel is not needed
  // to see the channels kept apart; an RGB double result is raised to 0 per channel.
  vigra::BasicImage<vigra::RGBValue<double>> src(1, 1, vigra::RGBValue<double>(-1.0, 0.5, 2.0));
  vigra::BasicImage<vigra::RGBValue<double>> dest(1, 1);
  BImage alpha(1, 1);
  IdentityPhotometric pt;
  AppBase::DummyMultiProgressDisplay display;
  remapLoop(kNearest, src, dest, alpha, FakeAffineTransform{}, pt, display);
  EXPECT_EQ(vigra::RGBValue<double>(0.0, 0.5, 2.0), dest(0, 0));
}

// The HDR weight of one sampled pixel (plain loop, identity photometric).
template <class P>
int hdrAlpha(const P& sampled) {
  vigra::BasicImage<P> src(1, 1, sampled);
  vigra::BasicImage<P> dest(1, 1);
  BImage alpha(1, 1);
  IdentityPhotometric pt;
  pt.hdr = true;
  AppBase::DummyMultiProgressDisplay display;
  remapLoop(kNearest, src, dest, alpha, FakeAffineTransform{}, pt, display);
  return alpha(0, 0);
}

TEST(RemapLoop, HdrWeightFollowsTheSampledValue) {
  EXPECT_EQ(200, hdrAlpha<unsigned char>(200));
  EXPECT_EQ(0, hdrAlpha<unsigned char>(0));
  EXPECT_EQ(128, hdrAlpha<short>(16384));
  EXPECT_EQ(255, hdrAlpha<short>(32767));
  EXPECT_EQ(0, hdrAlpha<short>(-5));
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
  EXPECT_EQ(204, hdrAlpha(vigra::RGBValue<double>(0.2, 0.8, 0.4)));
  EXPECT_EQ(230, hdrAlpha(vigra::RGBValue<float>(0.2f, 0.9f, 0.4f)));
  EXPECT_EQ(0, hdrAlpha(vigra::RGBValue<short>(-5, -2, -9)));
  EXPECT_EQ(128, hdrAlpha(vigra::RGBValue<unsigned short>(0, 32768, 0)));
  EXPECT_EQ(200, hdrAlpha(vigra::RGBValue<unsigned char>(10, 200, 30)));
}

TEST(RemapLoop, HdrWeightComesFromTheSampleNotTheCorrectedValue) {
  // The corrected value clamps at 255, the alpha still follows the sampled 64.
  EXPECT_EQ(255, convertedThroughLoop<unsigned char>(300.0, true, 64));
  vigra::BasicImage<unsigned char> src(1, 1, static_cast<unsigned char>(64));
  BImage dest(1, 1), alpha(1, 1);
  IdentityPhotometric pt;
  pt.hdr = true;
  pt.forced = 300.0;
  AppBase::DummyMultiProgressDisplay display;
  remapLoop(kNearest, src, dest, alpha, FakeAffineTransform{}, pt, display);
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
    remapLoop(kBilin, src, dest, alpha, FakeAffineTransform{}, pt, display, &mask);
    EXPECT_EQ(hdr ? 200 : 100, alpha(1, 1));
  }
}

struct CadenceCase {
  int rows;
  int width;
  int reports;
  double last;
};

TEST(RemapLoop, ReportsEveryTwentiethOfTheRowsAboveOneHundred) {
  const CadenceCase cases[] = {
      {0, 4, 0, 0.0}, {100, 2, 0, 0.0}, {101, 2, 21, 100.0 / 101}, {101, 0, 21, 100.0 / 101},
      {200, 1, 20, 0.95}, {1000, 1, 20, 0.95},
  };
  for (const CadenceCase& c : cases) {
    SCOPED_TRACE(c.rows);
    const BImage src(4, 4, static_cast<unsigned char>(1));
    // Ranges inside a larger image: an image without rows or columns has no corner.
    BImage dest(c.width + 1, c.rows + 1), alpha(c.width + 1, c.rows + 1);
    IdentityPhotometric pt;
    RecordingDisplay display;
    vigra_ext::remapImageRegion(src.upperLeft(), src.lowerRight(), src.accessor(),
                                dest.upperLeft(), dest.upperLeft() + Diff2D(c.width, c.rows),
                                dest.accessor(), alpha.upperLeft(), alpha.accessor(),
                                FakeAffineTransform{}, pt, Diff2D(0, 0),
                                vigra_ext::interp_nearest(), false, display);
    EXPECT_EQ(1, display.pushes);
    EXPECT_EQ(1, display.pops);
    EXPECT_TRUE(display.taskStack().empty());
    ASSERT_EQ(static_cast<std::size_t>(c.reports), display.reports.size());
    if (c.reports) {
      EXPECT_EQ(0.0, display.reports.front());
      EXPECT_DOUBLE_EQ(c.last, display.reports.back());
    }
  }
  // 101 rows: after rows 0, 5, ..., 100.
  const BImage src(4, 4, static_cast<unsigned char>(1));
  BImage dest(1, 101), alpha(1, 101);
  IdentityPhotometric pt;
  RecordingDisplay display;
  remapLoop(kNearest, src, dest, alpha, FakeAffineTransform{}, pt, display);
  for (std::size_t i = 0; i < display.reports.size(); ++i)
    EXPECT_DOUBLE_EQ(5.0 * i / 101.0, display.reports[i]);
}

TEST(RemapLoop, AnExceptionLeavesWithTheTaskPopped) {
  const BImage src(4, 4, static_cast<unsigned char>(1));
  BImage dest(4, 6), alpha(4, 6);
  FakeAffineTransform t;
  t.throwOnRow = 3;
  IdentityPhotometric pt;
  RecordingDisplay display;
  EXPECT_THROW(remapLoop(kCubic, src, dest, alpha, t, pt, display), std::runtime_error);
  EXPECT_EQ(1, display.pops);
  EXPECT_TRUE(display.taskStack().empty());
}

}  // namespace
