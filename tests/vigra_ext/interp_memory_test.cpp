// Plain and masked interpolators over images in memory: reach, border and interior paths,
// wrap-around, renormalisation, masks and the conversion to each pixel type.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <vigra/basicimage.hxx>
#include <vigra/rgbvalue.hxx>

#include "tests/vigra_ext/interp_test_support.h"
#include "vigra_ext/interpolators/Interpolators.h"

namespace vigra_ext {
namespace {

using namespace vigra_ext::test;
using DImage = vigra::BasicImage<double>;
using Mask = vigra::BasicImage<unsigned char>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

template <class Image, class F>
Image makeImage(int w, int h, F value) {
  Image img(w, h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) img(c, r) = value(c, r);
  return img;
}

DImage columns(int w, int h) {
  return makeImage<DImage>(w, h, [](int c, int) { return double(c); });
}
// Linear in both axes, so a linear blend gives 10 * y + x between pixels too: 60.5 at (5.5, 5.5).
// Values are unique only up to width 10; at 20 columns, pixels (10, 0) and (0, 1) are both 10.
DImage ramp(int w, int h) {
  return makeImage<DImage>(w, h, [](int c, int r) { return 10.0 * r + c; });
}

struct PlainCase {
  const char* name;
  int kernel;
  bool wrap;
  double x, y;
  std::optional<double> expected;
  double tolerance = 1e-12;
};

void runPlain(const DImage& image, const std::vector<PlainCase>& cases) {
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = samplePlain(c.kernel, image, c.wrap, c.x, c.y);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_NEAR(*got, *c.expected, c.tolerance);
    }
  }
}

const std::nullopt_t fails = std::nullopt;

// A border sample drops the taps outside and divides by the weight left, if enough is left:
// bilinear succeeds with 0.25 inside (19.75) and fails with 0.125 (19.875). At -0.7 column 0 has
// weight 0.3, and 0.3 * 0 / 0.3 gives 0. With wrap, cubic at -0.5 is -0.09375 * 18 + 0.59375 * 19
// + 0.59375 * 0 - 0.09375 * 1 = 9.5. Rows are dropped even with wrap: at y = -0.5 rows 0 and 1
// keep 0.59375 - 0.09375 = 0.5, and the value 5 survives.
TEST(InterpMemory, ReachEdgesAndWrapOnAColumnImage) {
  // 20 x 20, pixel = its column.
  runPlain(columns(20, 20),
           {
               {"cubic at -H passes reach, inside taps weigh 0", kCubic, false, -2.0, 10, fails},
               {"cubic just beyond -H", kCubic, false, -2.000001, 10, fails},
               {"cubic at width + H", kCubic, false, 22.0, 10, fails},
               {"bilinear renormalises the inside tap", kBilin, false, -0.7, 10, 0.0},
               {"bilinear with 0.1 inside fails", kBilin, false, -0.9, 10, fails},
               {"bilinear past the last column", kBilin, false, 19.5, 10, 19.0},
               {"bilinear 0.75 inside", kBilin, false, 19.75, 10, 19.0},
               {"bilinear 0.125 inside fails", kBilin, false, 19.875, 10, fails},
               {"nearest tie goes right", kNearest, false, 3.5, 10, 4.0},
               {"nearest below the tie", kNearest, false, 3.49, 10, 3.0},
               {"nearest -0.5 is column 0", kNearest, false, -0.5, 10, 0.0},
               {"nearest -0.51 is outside", kNearest, false, -0.51, 10, fails},
               {"nearest -0.6 is outside", kNearest, false, -0.6, 10, fails},
               {"nearest 19.5 is column 20", kNearest, false, 19.5, 10, fails},
               {"wrap: cubic -2 is column 18", kCubic, true, -2.0, 10, 18.0},
               {"wrap: cubic -0.5 blends 18 19 0 1", kCubic, true, -0.5, 10, 9.5},
               {"wrap: cubic 19.5 blends 18 19 0 1", kCubic, true, 19.5, 10, 9.5},
               {"wrap: cubic width + 2 is column 2", kCubic, true, 22.0, 10, 2.0},
               {"wrap: nearest 19.5 is column 0", kNearest, true, 19.5, 10, 0.0},
               {"wrap: rows never wrap (top)", kCubic, true, 5.0, -2.0, fails},
               {"wrap: rows never wrap (bottom)", kCubic, true, 5.0, 21.0, fails},
               {"wrap: rows above dropped, rest renormalised", kCubic, true, 5.0, -0.5, 5.0},
           });
}

TEST(InterpMemory, NotANumberReadsNothing) {
  const DImage image = columns(20, 20);
  for (int kernel = 0; kernel < kernelCount; ++kernel) {
    for (bool wrap : {false, true}) {
      // Comparisons with not-a-number are false, so a range check that only looks for positions
      // outside would let it through, and turning it or an infinity into an integer index is
      // undefined. Each coordinate is also tried alone, so that checking just one of them fails
      // the test.
      for (auto [x, y] : {std::pair{kNaN, 5.0}, {5.0, kNaN}, {kNaN, kNaN}, {kInf, 5.0},
                          {5.0, -kInf}}) {
        EXPECT_FALSE(samplePlain(kernel, image, wrap, x, y)) << kernel << " " << x << "," << y;
        EXPECT_FALSE(sampleMasked(kernel, image, Mask(20, 20, 255), wrap, x, y));
      }
    }
  }
}

// The last three positions lie on the border path, which drops outside taps and divides. The
// polynomial kernels have a single weight of exactly 1 there, so equality is exact; sinc weights
// leave tiny traces on the other taps and need a tolerance.
TEST(InterpMemory, WholePositionsGiveThePixel) {
  const DImage image = ramp(20, 20);
  for (int kernel = 0; kernel < kernelCount; ++kernel) {
    const bool sinc = kernel == kSinc8 || kernel == kSinc32;
    for (auto [x, y] : {std::pair{7.0, 9.0}, {0.0, 0.0}, {19.0, 3.0}, {12.0, 19.0}}) {
      const auto got = samplePlain(kernel, image, false, x, y);
      ASSERT_TRUE(got) << kernel;
      if (sinc)
        EXPECT_NEAR(*got, 10 * y + x, 1e-12) << kernel;
      else
        EXPECT_EQ(*got, 10 * y + x) << kernel;
    }
  }
}

// The interior path is the plain weighted sum; the border path divides by the weight sum.
// Only the sinc kernels, whose weights do not sum to 1, show which path a position took.
TEST(InterpMemory, InteriorKeepsTheSincGainBorderDividesItOut) {
  const DImage flat(20, 20, 100.0);
  // The gain applies once per axis, as x and y both lie halfway: 1.00243 squared is 1.00487. With
  // H = 4 and 20 columns the interior runs from ix = 5 to 15, so 4.5 and 16.5 fall to the border
  // path and give 100.
  const double gain8 = 100 * 1.0024327743864216 * 1.0024327743864216;
  runPlain(flat, {
                     {"sinc8 interior", kSinc8, false, 8.5, 8.5, gain8, 1e-9},
                     {"sinc8 first interior column (ix = H + 1)", kSinc8, false, 5.5, 8.5, gain8, 1e-9},
                     {"sinc8 ix = H is border", kSinc8, false, 4.5, 8.5, 100.0},
                     {"sinc8 last interior column", kSinc8, false, 15.5, 8.5, gain8, 1e-9},
                     {"sinc8 ix = width - H is border", kSinc8, false, 16.5, 8.5, 100.0},
                     {"sinc8 iy = H is border", kSinc8, false, 8.5, 4.5, 100.0},
                     {"cubic border keeps the flat value", kCubic, false, 2.5, 8.5, 100.0},
                     {"cubic interior keeps the flat value", kCubic, false, 3.5, 8.5, 100.0},
                 });
}

TEST(InterpMemory, NarrowImagesWrapWithoutLeavingTheImage) {
  // Each row is constant and differs from its neighbours, so a tap read past the end of a
  // row (which lands in the next row) would show in the result.
  for (int width : {1, 2, 3, 5}) {
    const DImage rows = makeImage<DImage>(width, 40, [](int, int r) { return double(r); });
    for (int kernel = 0; kernel < kernelCount; ++kernel) {
      // With 32 taps on a width of 1, a tap may lie many widths outside, so adding or subtracting
      // the width once is not enough to wrap it. Row 20 of 40 leaves room for 32 rows of taps (5
      // to 36), so only columns leave the image.
      for (double x : {-0.7, 0.0, 0.5, double(width) - 0.3}) {
        const auto got = samplePlain(kernel, rows, true, x, 20.0);
        ASSERT_TRUE(got) << "width " << width << " kernel " << kernel << " x " << x;
        EXPECT_NEAR(*got, 20.0, 1e-12) << "width " << width << " kernel " << kernel << " x " << x;
      }
    }
  }
}

// At 0.5 the cubic kernel has only column 0 inside, with weight 0.59375, and 105 * 0.59375 /
// 0.59375 gives the pixel back. At 1 and -1 column 0 is still among the taps, but its weight is 0,
// so the sample fails.
TEST(InterpMemory, OnePixelWideImageWithoutWrap) {
  const DImage image = makeImage<DImage>(1, 10, [](int, int r) { return 100.0 + r; });
  runPlain(image, {
                      {"x = 0", kCubic, false, 0.0, 5, 105.0},
                      {"x = 0.5 divides by 0.59375", kCubic, false, 0.5, 5, 105.0},
                      {"x = -0.5", kCubic, false, -0.5, 5, 105.0},
                      {"x = 1 has no weight inside", kCubic, false, 1.0, 5, fails},
                      {"x = -1 has no weight inside", kCubic, false, -1.0, 5, fails},
                      {"rows still interpolate", kCubic, false, 0.0, 5.5, 105.5},
                  });
}

TEST(InterpMemory, SizesAreCheckedWhenBuilt) {
  const DImage image(10, 10);
  const Mask small(10, 9);
  using Interp = MaskedImageInterpolator<DImage, Mask, interp_cubic>;
  EXPECT_THROW(Interp(vigra::srcImageRange(image), vigra::srcImageRange(small), false),
               vigra::PreconditionViolation);
  using Plain = ImageInterpolator<DImage, interp_cubic>;
  EXPECT_THROW(Plain(image.lowerRight(), image.upperLeft(), image.accessor(), false),
               vigra::PreconditionViolation);
  // A range of no columns builds and yields nothing, also with wrap (nothing to wrap into).
  const Plain none(image.upperLeft(), image.upperLeft() + vigra::Diff2D(0, 10), image.accessor(),
                   true);
  double v = 0;
  // Both positions lie within the cubic reach of 2, so the reach test alone would admit them;
  // wrapping must not take a remainder by the width 0.
  EXPECT_FALSE(none.sample(0.0, 5.0, v));
  EXPECT_FALSE(none.sample(-1.5, 5.0, v));
}

template <class T>
void expectConversion(double v, T expected) {
  EXPECT_EQ(InterpolationTraits<T>::fromReal(v), expected) << v;
}

// Integer types round halves away from zero and clamp: 254.5 gives 255, -2.5 gives -3, and 3e9
// stops at INT_MAX. Clamping has to come before the cast, because converting a real number that
// does not fit the integer type is undefined.
TEST(InterpMemory, RealToPixelConversion) {
  expectConversion<unsigned char>(254.5, 255);
  expectConversion<unsigned char>(255.3, 255);
  expectConversion<unsigned char>(-0.4, 0);
  expectConversion<unsigned char>(127.5, 128);  // also every mask output
  expectConversion<unsigned char>(300.0, 255);
  expectConversion<short>(-2.5, -3);
  expectConversion<short>(2.5, 3);
  expectConversion<short>(-32768.7, -32768);
  expectConversion<short>(40000.2, 32767);
  expectConversion<short>(-40000.0, -32768);
  expectConversion<unsigned short>(65535.2, 65535);
  expectConversion<unsigned short>(-3.0, 0);
  expectConversion<int>(-2.5, -3);
  expectConversion<int>(2.5, 3);
  expectConversion<int>(-0.4, 0);
  expectConversion<int>(3e9, INT_MAX);
  expectConversion<int>(-3e9, INT_MIN);
  expectConversion<unsigned int>(-5.0, 0u);
  expectConversion<unsigned int>(4294967295.4, UINT_MAX);
  expectConversion<unsigned int>(2147483648.5, 2147483649u);
  EXPECT_EQ(InterpolationTraits<float>::fromReal(-1.25f), -1.25f);
  EXPECT_EQ(InterpolationTraits<double>::fromReal(1e300), 1e300);
  EXPECT_EQ(InterpolationTraits<vigra::RGBValue<unsigned short>>::fullScale(), 65535.0);
  EXPECT_EQ(InterpolationTraits<short>::fullScale(), 32767.0);
  EXPECT_EQ(InterpolationTraits<vigra::RGBValue<float>>::fullScale(), 1.0);
}

TEST(InterpMemory, GreyIntegerResults) {
  using BImage = vigra::BasicImage<unsigned char>;
  const BImage flat(40, 37, 200);
  EXPECT_EQ(samplePlain(kSinc8, flat, false, 20.5, 18.5), 201);  // interior gain
  EXPECT_EQ(samplePlain(kSinc8, flat, false, 4.5, 18.5), 200);   // border, divided out

  // Negative lobes next to dark pixels are written as 0 for unsigned types.
  const BImage dark = makeImage<BImage>(4, 1, [](int c, int) { return c == 0 || c == 3 ? 255 : 0; });
  EXPECT_EQ(samplePlain(kCubic, dark, false, 1.5, 0.0), 0);

  using SImage = vigra::BasicImage<short>;
  struct Case {
    short a, b;
    short expected;
  };
  // Means of two: -2.5 gives -3, 2.5 gives 3 and -0.5 gives -1, so adding 0.5 and cutting off the
  // fraction would fail on the negative ones.
  for (const Case& c : {Case{-2, -3, -3}, Case{2, 3, 3}, Case{-1, 0, -1}, Case{-32768, -32768, -32768}}) {
    const SImage pair = makeImage<SImage>(2, 1, [&](int col, int) { return col ? c.b : c.a; });
    EXPECT_EQ(samplePlain(kBilin, pair, false, 0.5, 0.0), c.expected) << c.a << " " << c.b;
  }
}

// One-row RGB images of width 2 (bilinear at x = 0.5) or 4 (cubic at x = 1.5, weights
// -0.09375, 0.59375, 0.59375, -0.09375): clamping and rounding per channel.
template <class C>
struct RgbCase {
  const char* name;
  int kernel;
  std::vector<vigra::RGBValue<C>> row;
  vigra::RGBValue<C> expected;
};

template <class C>
void runRgb(const std::vector<RgbCase<C>>& cases) {
  using Image = vigra::BasicImage<vigra::RGBValue<C>>;
  for (const RgbCase<C>& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = int(c.row.size());
    const Image image = makeImage<Image>(w, 1, [&](int col, int) { return c.row[col]; });
    const auto got = samplePlain(c.kernel, image, false, w == 2 ? 0.5 : 1.5, 0.0);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.expected);
  }
}

TEST(InterpMemory, RgbChannelsClampAndRoundOnTheirOwn) {
  using I = vigra::RGBValue<int>;
  const int mx = INT_MAX, mn = INT_MIN;
  // Two INT_MAX taps sum to 1.1875 * 2147483647, beyond the range of int, so the sum needs a wider
  // type and a clamp at the end. Blue is 100 * 1.1875 = 118.75 in the same pixel and rounds to
  // 119, untouched by the other channels.
  runRgb<int>({
      {"int32 halves away from zero", kBilin, {I(-2, 2, -1), I(-3, 3, 0)}, I(-3, 3, -1)},
      {"int32 at the limits", kBilin, {I(mx, mn, 0), I(mx, mn, 0)}, I(mx, mn, 0)},
      {"int32 cubic overshoot", kCubic, {I(0, 0, 0), I(mx, mn, 100), I(mx, mn, 100), I(0, 0, 0)},
       I(mx, mn, 119)},
  });
  using U = vigra::RGBValue<unsigned int>;
  const unsigned umx = UINT_MAX;
  // The mean of 4294967294 and 4294967295 ends in .5 and rounds up to UINT_MAX; 2147483649 lies
  // above INT_MAX and would not survive a signed 32-bit conversion.
  runRgb<unsigned int>({
      {"uint32 cubic above and below", kCubic, {U(0, umx, 0), U(umx, 0, 0), U(umx, 0, 0), U(0, umx, 0)},
       U(umx, 0, 0)},
      {"uint32 high values stay positive", kBilin, {U(4294967294u, 2147483648u, 0), U(umx, 2147483650u, 0)},
       U(umx, 2147483649u, 0)},
  });
  using D = vigra::RGBValue<double>;
  runRgb<double>({
      {"double cubic is not clamped", kCubic, {D(0, 1, 0), D(1, 0, 0), D(1, 0, 0), D(0, 1, 0)},
       D(1.1875, -0.1875, 0)},
      {"double bilinear", kBilin, {D(-1.5, 0, 0), D(-2.5, 0, 0)}, D(-2.0, 0, 0)},
  });
}

TEST(InterpMemory, RgbSincGainOnlyOnTheInteriorPath) {
  using D = vigra::RGBValue<double>;
  const vigra::BasicImage<D> flat(12, 12, D(1, 2, 3));
  // In 12 columns the sinc8 interior is ix 5 to 7. The fractions 0.3 and 0.7 mirror each other, so
  // both axes have the same gain, smaller than at 0.5: 1.00331 for the two together.
  const auto interior = samplePlain(kSinc8, flat, false, 5.3, 5.7);
  ASSERT_TRUE(interior);
  EXPECT_NEAR(interior->red(), 1.00331, 1e-5);
  EXPECT_NEAR(interior->green(), 2.00662, 1e-5);
  EXPECT_NEAR(interior->blue(), 3.00993, 1e-5);
  const auto border = samplePlain(kSinc8, flat, false, 1.3, 5.7);
  ASSERT_TRUE(border);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR((*border)[i], i + 1.0, 1e-14);
}

// Grey double 10 x 10, pixel = 10 r + c, mask 255 except where a case says otherwise.
struct MaskedCase {
  const char* name;
  int kernel;
  double x, y;
  std::vector<std::tuple<int, int, unsigned char>> maskAt;
  std::optional<std::pair<double, int>> expected;  // value, mask
  // A value of 0 turns a case round: the image is masked out but for the pixels in maskAt.
  unsigned char maskElsewhere = 255;
  int size = 10;
  bool wrap = false;
};

void runMasked(const std::vector<MaskedCase>& cases) {
  for (const MaskedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DImage image = ramp(c.size, c.size);
    Mask mask(c.size, c.size, c.maskElsewhere);
    for (auto [col, row, m] : c.maskAt) mask(col, row) = m;
    const auto got = sampleMasked(c.kernel, image, mask, c.wrap, c.x, c.y);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    EXPECT_NEAR(got->value, c.expected->first, 1e-12);
    EXPECT_EQ(got->mask, c.expected->second);
  }
}

TEST(InterpMemory, MaskedTapsTakeNoPart) {
  // These leave (4, 4) as the only bilinear tap. Its weight is 0.5 * 0.5 = 0.25 at 3.5, enough,
  // and 0.1 * 0.1 = 0.01 at 3.1, too little. For cubic at 3.5 each masked centre tap weighs
  // 0.59375 squared, 0.3525; taking three from the total of 1 leaves -0.058, so the sample fails
  // instead of dividing by a negative sum.
  const std::vector<std::tuple<int, int, unsigned char>> three = {{3, 3, 0}, {4, 3, 0}, {3, 4, 0}};
  // Mask outputs are weighted means of the taps that remain: (3 * 255 + 128) / 4 = 223.25 gives
  // 223, and (255 + 128) / 2 = 191.5 gives 192. A lone mask of 1 comes out as 1, since masked taps
  // do not count as zeros in the mean.
  runMasked({
      {"bilinear: lone tap (4,4) with 0.25", kBilin, 3.5, 3.5, three, {{44, 255}}},
      {"bilinear: lone tap with 0.01 fails", kBilin, 3.1, 3.1, three, std::nullopt},
      {"bilinear: lone tap with 0.81", kBilin, 3.9, 3.9, three, {{44, 255}}},
      {"cubic: masked centre outweighs the kernel", kCubic, 3.5, 3.5, three, std::nullopt},
      {"bilinear: mask mean", kBilin, 5.5, 5.5, {{6, 6, 128}}, {{60.5, 223}}},
      {"bilinear: on the half-masked pixel", kBilin, 6.0, 6.0, {{6, 6, 128}}, {{66, 128}}},
      {"bilinear: mask 191.5 rounds up", kBilin, 6.5, 6.0, {{6, 6, 128}}, {{66.5, 192}}},
      {"cubic: lone mask 1 decides alone", kCubic, 10.0, 10.0, {{10, 10, 1}}, {{110, 1}}, 0, 20},
      {"cubic: lone mask 1 at 10.4", kCubic, 10.4, 10.0, {{10, 10, 1}}, {{110, 1}}, 0, 20},
      {"cubic: lone mask 1 at 10.5,10.5", kCubic, 10.5, 10.5, {{10, 10, 1}}, {{110, 1}}, 0, 20},
      {"all masked, interior", kCubic, 5.5, 5.5, {}, std::nullopt, 0},
      {"all masked, border", kCubic, 0.5, 0.5, {}, std::nullopt, 0},
      {"wrap: column -1 reads pixel and mask of column 9", kBilin, -0.5, 2.0, {{0, 2, 0}, {9, 2, 77}},
       {{29, 77}}, 255, 10, true},
      {"nearest: chosen tap masked", kNearest, 4.7, 4.0, {{5, 4, 0}}, std::nullopt},
  });
}

TEST(InterpMemory, MaskMeanIsClampedUnderNegativeLobes) {
  // 20 x 20 constant, mask 255 left of column 10 and 1 from there on, y = 9 (interior path).
  const DImage flat(20, 20, 50.0);
  const Mask mask = makeImage<Mask>(20, 20, [](int c, int) { return c < 10 ? 255 : 1; });
  struct Case {
    double x;
    int mask;
  };
  // Mask 1 counts as present, so no tap drops out. At 9.5 the mean is (255 + 1) / 2 = 128. At 10.1
  // the columns of 255 lie under weights whose sum is negative, so the mean falls below 0 and is
  // written as 0. The value is expected to be 50 without the sinc gain: the masked sampler divides
  // by the weight sum in the interior as well.
  for (const Case& c : {Case{9.5, 128}, Case{9.9, 20}, Case{10.1, 0}}) {
    const auto got = sampleMasked(kSinc8, flat, mask, false, c.x, 9.0);
    ASSERT_TRUE(got) << c.x;
    EXPECT_EQ(got->mask, c.mask) << c.x;
    EXPECT_NEAR(got->value, 50.0, 1e-12) << c.x;
  }
}

TEST(InterpMemory, MaskedRgb) {
  using I = vigra::RGBValue<int>;
  using Image = vigra::BasicImage<I>;
  struct Case {
    const char* name;
    std::vector<I> row;
    std::vector<unsigned char> mask;
    std::optional<std::pair<I, int>> expected;
  };
  const I c(7, 8, 9);
  // Mask 17, 255, 255, 17 sums to 255 * 1.1875 - 17 * 0.1875 = 299.6 and clamps to 255; 255, 1, 1,
  // 255 sums to -46.6 and clamps to 0. Neither clamp may disturb the pixel. In the third case red
  // is (100 + 1000) / 2 = 550, as the two inner weights are equal.
  const Case cases[] = {
      {"mean above 255 clamps", {c, c, c, c}, {17, 255, 255, 17}, {{c, 255}}},
      {"mean below 0 clamps", {c, c, c, c}, {255, 1, 1, 255}, {{c, 0}}},
      {"outer taps masked, inner renormalised",
       {I(0, 0, 0), I(100, 200, 300), I(1000, 2000, 3000), I(0, 0, 0)},
       {0, 255, 128, 0},
       {{I(550, 1100, 1650), 192}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Image image = makeImage<Image>(4, 1, [&](int col, int) { return k.row[col]; });
    const Mask mask = makeImage<Mask>(4, 1, [&](int col, int) { return k.mask[col]; });
    const auto got = sampleMasked(kCubic, image, mask, false, 1.5, 0.0);
    ASSERT_EQ(got.has_value(), k.expected.has_value());
    EXPECT_EQ(got->value, k.expected->first);
    EXPECT_EQ(got->mask, k.expected->second);
  }
  // The nearer tap is masked and the other has weight 0.
  const Image two(2, 1, I(5, 5, 5));
  const Mask m = makeImage<Mask>(2, 1, [](int col, int) { return col ? 0 : 255; });
  EXPECT_FALSE(sampleMasked(kNearest, two, m, false, 0.7, 0.0));
}

// 10 x 10 float images, pixel = 10 r + c.
TEST(InterpMemory, FloatValuesPassUnchanged) {
  using FImage = vigra::BasicImage<float>;
  const FImage image = makeImage<FImage>(10, 10, [](int c, int r) { return float(10 * r + c); });
  struct Case {
    const char* name;
    int kernel;
    bool wrap;
    double x, y;
    std::optional<float> expected;
  };
  // Without wrap, x = 9.5 splits the kernels: nearest moves to column 10, which is outside, while
  // bilinear keeps half its weight on column 9 and returns 49. With wrap, column 10 is column 0,
  // hence 40.
  const Case cases[] = {
      {"wrap: width + 2 is column 2", kCubic, true, 12.0, 4.0, 42.0f},
      {"beyond reach", kCubic, true, 12.0001, 4.0, std::nullopt},
      {"no wrap: no weight inside", kCubic, false, 12.0, 4.0, std::nullopt},
      {"wrap: -2 is column 8", kCubic, true, -2.0, 4.0, 48.0f},
      {"rows do not wrap", kCubic, true, 4.0, 12.0, std::nullopt},
      {"interior whole position", kCubic, false, 3.0, 3.0, 33.0f},
      {"nearest tie outside", kNearest, false, 9.5, 4.0, std::nullopt},
      {"nearest tie wraps", kNearest, true, 9.5, 4.0, 40.0f},
      {"bilinear half outside", kBilin, false, 9.5, 4.0, 49.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = samplePlain(c.kernel, image, c.wrap, c.x, c.y);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.expected);
    }
  }

  const FImage flat(10, 10, 0.75f);
  const auto interior = samplePlain(kSinc8, flat, false, 5.5, 5.5);
  ASSERT_TRUE(interior);
  EXPECT_NEAR(*interior / 0.75f, 1.00487, 1e-5);
  const auto border = samplePlain(kSinc8, flat, false, 3.5, 5.5);
  ASSERT_TRUE(border);
  EXPECT_NEAR(*border, 0.75f, 1e-6f);

  // A tap of weight 0 is still added, so a NaN there poisons the sum; masked out, it does not.
  FImage poisoned = image;
  // At 3.2 the nearest kernel takes column 3 with weight 1 and column 4 with weight 0, and 0 times
  // NaN is NaN. A masked tap must therefore be skipped, not multiplied by 0.
  poisoned(4, 3) = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(*samplePlain(kNearest, poisoned, false, 3.2, 3.0)));
  Mask mask(10, 10, 255);
  mask(4, 3) = 0;
  const auto masked = sampleMasked(kNearest, poisoned, mask, false, 3.2, 3.0);
  ASSERT_TRUE(masked);
  EXPECT_EQ(masked->value, 33.0f);

  using F = vigra::RGBValue<float>;
  vigra::BasicImage<F> rgb(10, 10, F(0, 0, 0));
  rgb(5, 5) = F(1.0f, -2.0f, 1.0e30f);
  EXPECT_EQ(samplePlain(kNearest, rgb, false, 5.2, 4.8), F(1.0f, -2.0f, 1.0e30f));
}

TEST(InterpMemory, MaskedFloatBilinear) {
  using FImage = vigra::BasicImage<float>;
  const FImage image = makeImage<FImage>(10, 10, [](int c, int r) { return float(10 * r + c); });
  Mask mask(10, 10, 255);
  // The mask decides whether a tap counts, not how much: the value is the plain mean 44.5, whereas
  // weighting by 100 and 200 would give 44.67. The steps below then remove one tap after the
  // other.
  mask(4, 4) = 100;
  mask(5, 4) = 200;
  auto got = sampleMasked(kBilin, image, mask, false, 4.5, 4.0);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->mask, 150);
  EXPECT_EQ(got->value, 44.5f);
  mask(5, 4) = 0;
  got = sampleMasked(kBilin, image, mask, false, 4.5, 4.0);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->mask, 100);
  EXPECT_EQ(got->value, 44.0f);
  mask(4, 4) = 0;
  EXPECT_FALSE(sampleMasked(kBilin, image, mask, false, 4.5, 4.0));
}

}  // namespace
}  // namespace vigra_ext

namespace vigra_ext {
namespace {

// Float sums are kept in single precision, rounded after every tap. A grey tap's product
// is formed in double and rounded with the addition; an RGB channel's product is rounded to
// float first. References for the interior bilinear path, built from those two rules.
float greyRule(const float* px, const double* wx, const double* wy) {
  // px holds the 2 x 2 tap window row by row. Each row is summed first, then the two row sums down
  // the column; another order of summing could round differently.
  float rows[2];
  for (int j = 0; j < 2; ++j) {
    float s = 0.0f;
    for (int i = 0; i < 2; ++i) s = float(double(s) + wx[i] * double(px[2 * j + i]));
    rows[j] = s;
  }
  float v = 0.0f;
  for (int j = 0; j < 2; ++j) v = float(double(v) + wy[j] * double(rows[j]));
  return v;
}

float rgbRule(const float* px, const double* wx, const double* wy) {
  float rows[2];
  for (int j = 0; j < 2; ++j) {
    float s = 0.0f;
    // Two roundings to float per tap, the product's and the sum's; folding this into greyRule's
    // form would change the last bits of some results.
    for (int i = 0; i < 2; ++i) s = s + float(wx[i] * double(px[2 * j + i]));
    rows[j] = s;
  }
  float v = 0.0f;
  for (int j = 0; j < 2; ++j) v = v + float(wy[j] * double(rows[j]));
  return v;
}

TEST(InterpMemory, FloatSumsRoundPerPixelKind) {
  std::mt19937 rng(5489);
  std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
  std::uniform_real_distribution<double> frac(0.0, 1.0);
  vigra::BasicImage<float> grey(8, 8);
  vigra::BasicImage<vigra::RGBValue<float>> rgb(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      grey(x, y) = value(rng);
      // Red repeats the grey value, so one set of taps px serves both references and the two rules
      // are compared on equal data.
      rgb(x, y) = vigra::RGBValue<float>(grey(x, y), value(rng), value(rng));
    }
  int rulesDiffer = 0;
  for (int n = 0; n < 500; ++n) {
    const double dx = frac(rng), dy = frac(rng);
    const double wx[2] = {1.0 - dx, dx}, wy[2] = {1.0 - dy, dy};
    // Positions from 3 to 4 on an 8 x 8 image stay on the interior path, the one the references
    // describe: they do not divide by a weight sum.
    const float px[4] = {grey(3, 3), grey(4, 3), grey(3, 4), grey(4, 4)};
    const auto g = samplePlain(kBilin, grey, false, 3.0 + dx, 3.0 + dy);
    const auto c = samplePlain(kBilin, rgb, false, 3.0 + dx, 3.0 + dy);
    ASSERT_TRUE(g && c);
    EXPECT_TRUE(sameBits(*g, greyRule(px, wx, wy))) << dx << " " << dy;
    EXPECT_TRUE(sameBits(c->red(), rgbRule(px, wx, wy))) << dx << " " << dy;
    // Without at least one position where the rules disagree, the bit comparisons above would pass
    // even if both pixel kinds used the same rule.
    rulesDiffer += !sameBits(greyRule(px, wx, wy), rgbRule(px, wx, wy));
  }
  EXPECT_GT(rulesDiffer, 0) << "the data does not tell the two rules apart";
}

}  // namespace
}  // namespace vigra_ext
