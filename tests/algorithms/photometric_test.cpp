#include "algorithms/photometric/ResponseTransform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "algorithms/photometric/InverseLookup.h"
#include "algorithms/photometric/TwisterBlock.h"
#include "algorithms/photometric/emor.h"

namespace {

using namespace ZerivBase;
using namespace ZerivBase::Photometric;

// A photo with a linear response and no vignetting: the identity unless a test changes it.
SrcPanoImage plainImage(int w = 200, int h = 100) {
  SrcPanoImage img;
  img.setSize(vigra::Size2D(w, h));
  img.setResponseType(1);
  img.setVigCorrMode(0);
  return img;
}

TEST(EmorTable, MatchesThePublishedData) {
  // Values quoted for the model, then every sample against the data file it was generated from.
  const double* mean = emor::meanCurve();
  const double head[] = {0.0, 0.00883375, 0.01497601, 0.0202371, 0.0249859};
  for (int j = 0; j < 5; ++j) EXPECT_DOUBLE_EQ(head[j], mean[j]);
  EXPECT_DOUBLE_EQ(0.5187239, mean[255]);
  EXPECT_DOUBLE_EQ(0.757445, mean[511]);
  EXPECT_DOUBLE_EQ(0.8998324, mean[767]);
  EXPECT_DOUBLE_EQ(1.0, mean[1023]);
  const double h0[] = {0.0, -0.001452326, -0.002133227, -0.002674255};
  const double h1[] = {0.0, -0.006834736, -0.01030655, -0.01309653};
  for (int j = 0; j < 4; ++j) {
    EXPECT_DOUBLE_EQ(h0[j], emor::basisCurve(0)[j]);
    EXPECT_DOUBLE_EQ(h1[j], emor::basisCurve(1)[j]);
  }
  for (std::size_t k = 0; k < emor::basisCount; ++k) {
    EXPECT_EQ(0.0, emor::basisCurve(k)[0]) << k;
    EXPECT_LT(std::fabs(emor::basisCurve(k)[1023]), 1e-15) << k;
  }

  std::ifstream in(VELMORA_TEST_DATA "/emor.txt");
  ASSERT_TRUE(in) << "missing " VELMORA_TEST_DATA "/emor.txt";
  std::string line;
  std::size_t row = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    s.imbue(std::locale::classic());
    double v = 0;
    std::size_t j = 0;
    while (s >> v) {
      ASSERT_LT(j, emor::sampleCount);
      ASSERT_EQ(v, emor::curves[row * emor::sampleCount + j]) << "row " << row << " sample " << j;
      ++j;
    }
    EXPECT_EQ(emor::sampleCount, j);
    ++row;
  }
  EXPECT_EQ(emor::curveCount, row);
}

TEST(ResponseCurves, EmorAndGammaTables) {
  LUT lut;
  fillEmorResponse(std::vector<float>(5, 0.0f), lut);
  ASSERT_EQ(1024u, lut.size());
  for (int j = 0; j < 1024; ++j) ASSERT_EQ(emor::meanCurve()[j], lut[j]);

  const std::vector<float> params{0.5f, -0.25f, 0.125f, 0.0f, 1.0f};
  fillEmorResponse(params, lut);
  double expected = emor::meanCurve()[300];
  for (int k = 0; k < 5; ++k) expected += double(params[k]) * emor::basisCurve(k)[300];
  EXPECT_EQ(expected, lut[300]);

  LUT g1(1024);
  fillGammaResponse(1.0, g1);
  for (int i : {0, 1, 511, 1023}) EXPECT_DOUBLE_EQ(i / 1023.0, g1[i]);
  LUT g2(256);
  fillGammaResponse(2.0, g2);
  EXPECT_EQ(1.0, g2[255]);
  EXPECT_DOUBLE_EQ((128 / 255.0) * (128 / 255.0), g2[128]);
}

TEST(ResponseCurves, EightBitEmorIsResampledTo256) {
  SrcPanoImage img = plainImage();
  img.setResponseType(0);
  const InvResponseTransform<std::uint8_t> t(img);
  const LUT& lut = t.responseLut();
  ASSERT_EQ(256u, lut.size());
  EXPECT_EQ(0.0, lut[0]);
  EXPECT_EQ(1.0, lut[255]);
  const double* mean = emor::meanCurve();
  for (int i : {1, 77, 128, 254}) {
    const double x = i / 255.0 * 1023;
    const int k = int(x);
    const double f = x - k;
    EXPECT_DOUBLE_EQ((1 - f) * mean[k] + f * mean[k + 1], lut[i]) << i;
  }
  EXPECT_EQ(1024u, InvResponseTransform<std::uint16_t>(img).responseLut().size());
  EXPECT_EQ(1024u, InvResponseTransform<float>(img).responseLut().size());
}

TEST(ResponseCurves, Lookups) {
  LUT gamma(256);
  fillGammaResponse(2.2, gamma);
  EXPECT_EQ(136, std::lower_bound(gamma.begin(), gamma.end(), 0.25) - gamma.begin());
  EXPECT_NEAR(0.532518, lookupInverse(gamma, 0.25), 5e-7);
  EXPECT_NEAR(std::pow(0.25, 1 / 2.2), lookupInverse(gamma, 0.25), 1e-5);

  const LUT t{0.0, 0.2, 0.5, 1.1};
  struct Case { double v, inverse; } inverse[] = {
      {1.1, 1.1}, {2.0, 1.1},        // at or above the last entry: that entry
      {-0.5, 0.0},                   // below the first: 0
      {0.2, 1 / 3.0}, {0.5, 2 / 3.0},  // on an entry k: k / (n - 1)
      {1.0, 1.0},                    // exactly 1 inside the table
      {0.35, 1.5 / 3.0},
  };
  for (const auto& c : inverse) EXPECT_DOUBLE_EQ(c.inverse, lookupInverse(t, c.v)) << c.v;

  const LUT f{0.0, 0.5, 0.8};
  struct Forward { double v, result; } forward[] = {
      {1.0, 0.8}, {1.5, 0.8}, {-0.1, 0.0}, {0.25, 0.25}, {0.75, 0.65}, {0.0, 0.0},
  };
  for (const auto& c : forward) EXPECT_DOUBLE_EQ(c.result, lookupForward(f, c.v)) << c.v;
}

TEST(ResponseCurves, MakeLutMonotonic) {
  LUT t{0, 0.3, 0.2, 1.2, 1.0};
  makeLutMonotonic(t);
  EXPECT_EQ((LUT{0, 0.3, 0.3, 1.0, 1.0}), t);
  LUT one{0.7};
  makeLutMonotonic(one);
  EXPECT_EQ(LUT{0.7}, one);
  LUT firstHigh{0.9, 0.1, 0.5};  // entry 0 is never changed, the others follow it
  makeLutMonotonic(firstHigh);
  EXPECT_EQ((LUT{0.9, 0.9, 0.9}), firstHigh);
}

TEST(ResponseTransform, UnknownResponseTypeThrows) {
  SrcPanoImage img = plainImage();
  img.setResponseType(3);
  try {
    InvResponseTransform<std::uint8_t> t(img);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("ResponseTransform: unknown response function type", e.what());
  }
}

// The draws a fresh transform's generator would make.
std::vector<std::uint32_t> draws(std::uint32_t seed, int n) {
  std::mt19937 g(seed);
  std::vector<std::uint32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(g());
  return out;
}

// Blocks of draws follow the standard generator's sequence over several turns of its state,
// for the seeds the remap's stripes use and the extremes, and again after a reseed.
TEST(TwisterBlock, FollowsTheStandardGenerator) {
  for (std::uint32_t seed : {0u, 1u, 5489u, 5490u, 5497u, 4294967295u}) {
    TwisterBlock block(12345u);
    block.seed(seed);
    std::mt19937 reference(seed);
    std::vector<std::uint32_t> out(TwisterBlock::kSize);
    for (int turn = 0; turn < 5; ++turn) {
      block.next(out.data());
      for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(reference(), out[i]) << "seed " << seed << " turn " << turn << " draw " << i;
    }
  }
}

TEST(ResponseTransform, IdentityOnEightBitDrawsNothing) {
  InvResponseTransform<std::uint8_t> t(plainImage());
  t.setOutput(1.0, LUT(), 255.0);
  EXPECT_EQ(128.0, t.apply(128, DoublePoint(10, 10)));
  // No draw was made: the next one is the sequence's first.
  InvResponseTransform<std::uint8_t> fresh(plainImage());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fresh.ditherValue(7.5), t.ditherValue(7.5));
}

TEST(ResponseTransform, DitherWindow) {
  InvResponseTransform<double> t(plainImage());
  EXPECT_EQ(10.25, t.ditherValue(10.25));  // fraction 0.25: outside the window
  EXPECT_EQ(10.8, t.ditherValue(10.8));
  EXPECT_EQ(3.0, t.ditherValue(3.0));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(11.0, t.ditherValue(10.75));  // always up
  // None of the calls above outside the window drew: fraction 0.5 follows the sequence from
  // the 21st draw of seed 5489, rounding up exactly when the draw is at most 2^31 - 1.
  const std::vector<std::uint32_t> u = draws(5489, 60);
  int ups = 0;
  for (int i = 20; i < 60; ++i) {
    const double r = t.ditherValue(4.5);
    EXPECT_EQ(u[i] <= 2147483647u ? 5.0 : 4.0, r) << i;
    ups += r == 5.0;
  }
  EXPECT_GT(ups, 5);
  EXPECT_LT(ups, 35);
  EXPECT_EQ(3499211612u, draws(5489, 1)[0]);  // the published generator's first output
}

TEST(ResponseTransform, DitherSeedAndCopies) {
  InvResponseTransform<std::uint16_t> a(plainImage());
  InvResponseTransform<std::uint16_t> b(a);
  std::vector<double> ra, rb;
  for (int i = 0; i < 50; ++i) {
    ra.push_back(a.ditherValue(i + 0.6));
    rb.push_back(b.ditherValue(i + 0.6));
  }
  EXPECT_EQ(ra, rb);  // each copy has its own generator, in the same state
  a.setDitherSeed(5489 + 1);
  b.setDitherSeed(5489 + 1);
  const std::vector<std::uint32_t> u = draws(5489 + 1, 50);
  for (int i = 0; i < 50; ++i) {
    const double expected = (0.6 - 0.25 >= 0.5 * u[i] / 4294967295.0) ? 1.0 : 0.0;
    EXPECT_EQ(expected, a.ditherValue(0.6));
    EXPECT_EQ(expected, b.ditherValue(0.6));
  }
}

TEST(ResponseTransform, NoScalingAtScaleOne) {
  InvResponseTransform<double> t(plainImage());
  EXPECT_EQ(0.625, t.apply(0.625, DoublePoint(0, 0)));  // default destScale 1
  InvResponseTransform<std::uint8_t> hdr(plainImage());
  hdr.setOutput(1.0, LUT(), 255.0);
  hdr.setHDROutput(true);
  EXPECT_DOUBLE_EQ(100 / 255.0, hdr.apply(100, DoublePoint(0, 0)));
  InvResponseTransform<std::uint8_t> fresh(plainImage());
  EXPECT_EQ(fresh.ditherValue(0.5), hdr.ditherValue(0.5));  // no draw was made
}

TEST(ResponseTransform, RadialVignetting) {
  SrcPanoImage img = plainImage(200, 100);
  img.setVigCorrMode(VIGCORR_RADIAL);
  img.setRadialVigCorrCoeff({1.0, -0.2, 0.0, 0.0});
  InvResponseTransform<double> t(img);
  EXPECT_NEAR(0.84, t.vignettingFactor(DoublePoint(199.5, 49.5)), 1e-12);
  EXPECT_DOUBLE_EQ(1.0, t.vignettingFactor(DoublePoint(99.5, 49.5)));
  EXPECT_NEAR(0.5, t.apply(0.42, DoublePoint(199.5, 49.5)), 1e-12);

  struct Case { int mode; double factor; } modes[] = {{3, 0.84}, {5, 0.84}, {2, 1.0}, {0, 1.0}, {4, 1.0}};
  for (const auto& c : modes) {
    img.setVigCorrMode(c.mode);
    EXPECT_NEAR(c.factor, InvResponseTransform<double>(img).vignettingFactor(DoublePoint(199.5, 49.5)), 1e-12)
        << c.mode;
  }
}

TEST(ResponseTransform, FlatfieldWhenAttached) {
  SrcPanoImage img = plainImage(4, 3);
  img.setVigCorrMode(VIGCORR_FLATFIELD);
  vigra::BasicImage<float> flat(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) flat(x, y) = 0.5f + 0.1f * x + 0.01f * y;
  InvResponseTransform<float> t(img);
  EXPECT_EQ(1.0, t.vignettingFactor(DoublePoint(1, 1)));
  t.setFlatfield(&flat);
  struct Case { double x, y; int ix, iy; } cases[] = {
      {1.4, 1.5, 1, 2}, {-7, -7, 0, 0}, {99, 1, 3, 1}, {2.5, 0.49, 3, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(flat(c.ix, c.iy), t.vignettingFactor(DoublePoint(c.x, c.y))) << c.x << "," << c.y;
}

TEST(ResponseTransform, WhiteBalanceOnlyForRgb) {
  SrcPanoImage img = plainImage();
  img.setWhiteBalanceRed(2.0);
  img.setWhiteBalanceBlue(0.5);
  InvResponseTransform<double> t(img);
  const vigra::RGBValue<double> c = t.applyRgb(vigra::RGBValue<double>(0.4, 0.4, 0.4), DoublePoint(0, 0));
  EXPECT_DOUBLE_EQ(0.2, c.red());
  EXPECT_DOUBLE_EQ(0.4, c.green());
  EXPECT_DOUBLE_EQ(0.8, c.blue());
  EXPECT_DOUBLE_EQ(0.4, t.apply(0.4, DoublePoint(0, 0)));
  // Before the output table: with a square-root table the red result is sqrt(0.2).
  LUT root(1024);
  fillGammaResponse(0.5, root);
  t.setOutput(1.0, root, 1.0);
  EXPECT_NEAR(std::sqrt(0.2), t.applyRgb(vigra::RGBValue<double>(0.4, 0.4, 0.4), DoublePoint(0, 0)).red(), 1e-3);
}

TEST(ResponseTransform, FullChainOnSixteenBit) {
  SrcPanoImage img = plainImage();
  img.setResponseType(2);
  img.setGamma(2.0);
  img.setExposureValue(1.0);  // source exposure 1/2
  InvResponseTransform<std::uint16_t> t(img);
  LUT outGamma(1024);
  fillGammaResponse(0.5, outGamma);
  t.setOutput(0.25, outGamma, 65535.0);
  // 16384 -> 0.25 normalised -> linear 0.5 -> x (0.25 / 0.5) = 0.25 -> output curve 0.5.
  const double r = t.apply(16384, DoublePoint(0, 0));
  EXPECT_NEAR(0.5 * 65535, r, 40);
  EXPECT_EQ(std::floor(r), r);  // dithering decided on a whole value
}

TEST(ResponseTransform, FloatKeepsSinglePrecision) {
  SrcPanoImage img = plainImage();
  InvResponseTransform<float> f(img);
  InvResponseTransform<double> d(img);
  f.setOutput(1 / 3.0, LUT(), 1.0);
  d.setOutput(1 / 3.0, LUT(), 1.0);
  const float rf = f.apply(0.7f, DoublePoint(0, 0));
  EXPECT_EQ(static_cast<float>(1 / 3.0 * double(0.7f)), rf);
  EXPECT_EQ(1 / 3.0 * double(0.7f), d.apply(double(0.7f), DoublePoint(0, 0)));
  const vigra::RGBValue<float> c = f.applyRgb(vigra::RGBValue<float>(0.7f, 0.7f, 0.7f), DoublePoint(0, 0));
  EXPECT_EQ(rf, c.green());
}

TEST(ResponseTransform, OutputConfiguration) {
  InvResponseTransform<std::uint8_t> t(plainImage());
  EXPECT_FALSE(t.hdrOutput());
  EXPECT_EQ(1.0, t.destExposure());
  EXPECT_EQ(1.0, t.destScale());
  EXPECT_TRUE(t.destLut().empty());
  t.setOutput(0.5, LUT{0, 1}, 255);
  t.setHDROutput(true);
  EXPECT_TRUE(t.hdrOutput());
  EXPECT_TRUE(t.destLut().empty());
  EXPECT_EQ(1.0, t.destExposure());
  EXPECT_EQ(1.0, t.destScale());
  t.setOutput(0.5, LUT{0, 1}, 255);
  EXPECT_FALSE(t.hdrOutput());
  EXPECT_EQ(0.5, t.destExposure());
}

TEST(ResponseTransform, RebuildInverseLutInvertsTheMonotonicCurve) {
  SrcPanoImage img = plainImage();
  img.setResponseType(0);
  img.setEMoRParams({-6.0f, 4.0f, 0.0f, 0.0f, 0.0f});
  InvResponseTransform<std::uint16_t> t(img);
  const LUT raw = t.responseLut();
  EXPECT_EQ(raw, t.inverseLookupTable());  // taken as built
  ASSERT_FALSE(std::is_sorted(raw.begin(), raw.end())) << "the fixture needs a falling curve";
  t.rebuildInverseLut();
  const LUT& fixed = t.inverseLookupTable();
  EXPECT_EQ(t.responseLut(), fixed);
  for (std::size_t i = 1; i < fixed.size(); ++i) ASSERT_LE(fixed[i - 1], fixed[i]) << i;
  EXPECT_EQ(raw.front(), fixed.front());
  // The linear response has no table and nothing to rebuild.
  InvResponseTransform<std::uint16_t> linear(plainImage());
  linear.rebuildInverseLut();
  EXPECT_TRUE(linear.inverseLookupTable().empty());
}

// The bucket index must give the binary search's bracket to the bit, on real curves (steep
// EMoR starts, gamma, a flat stretch), short tables, and tables it refuses to index.
TEST(InverseLookup, MatchesTheBinarySearchToTheBit) {
  std::vector<LUT> tables;
  for (const auto& p : std::vector<std::vector<float>>{
           {0, 0, 0, 0, 0}, {0.2f, -0.1f, 0.05f, 0, 0.01f}, {-2.0f, 1.0f, 0.5f, -0.3f, 0.2f}}) {
    LUT t;
    fillEmorResponse(p, t);
    makeLutMonotonic(t);
    tables.push_back(t);
  }
  for (double g : {0.45, 1.0, 2.2, 8.0}) {
    LUT t(1024);
    fillGammaResponse(g, t);
    tables.push_back(t);
  }
  tables.push_back({0.0, 0.2, 0.5, 1.1});
  tables.push_back({0.1, 0.1, 0.1, 0.4, 0.4, 0.9});  // flat stretches
  tables.push_back({0.3, 0.3});                      // flat: nothing to index
  tables.push_back({0.0, 0.6, 0.4, 1.0});            // falling: searched
  LUT falling;
  fillEmorResponse({-6.0f, 4.0f, 0.0f, 0.0f, 0.0f}, falling);
  tables.push_back(falling);

  std::mt19937 rng(7);
  std::uniform_real_distribution<double> any(-0.1, 1.2);
  for (std::size_t n = 0; n < tables.size(); ++n) {
    const LUT& t = tables[n];
    const InverseLookup lookup(t);
    std::vector<double> values{0.0, 1.0, t.front(), t.back(), std::nextafter(t.back(), 0.0),
                               std::nan(""), -1e300, 1e300};
    for (double e : t) {
      values.push_back(e);
      values.push_back(std::nextafter(e, -1.0));
      values.push_back(std::nextafter(e, 2.0));
    }
    for (int i = 0; i < 256; ++i) values.push_back(i / 255.0);
    for (int i = 0; i < 20000; ++i) values.push_back(any(rng));
    for (double v : values) {
      const double expected = lookupInverse(t, v);
      const double got = lookup(v);
      if (std::isnan(expected))
        ASSERT_TRUE(std::isnan(got)) << "table " << n << " v " << v;
      else
        ASSERT_EQ(expected, got) << "table " << n << " v " << v;
    }
  }
}

// Skipping the identity stages must not move a value by a bit: the same photo with a unit
// radial polynomial, unit exposure ratio and white balance, against its general path forced
// by an exposure ratio that is not 1 and then compensated.
TEST(InverseLookup, IdentityStagesLeaveValuesUnchanged) {
  SrcPanoImage img = plainImage();
  img.setResponseType(0);
  img.setEMoRParams({0.2f, -0.1f, 0.05f, 0.0f, 0.01f});
  img.setVigCorrMode(VIGCORR_RADIAL);
  img.setRadialVigCorrCoeff({1.0, 0.0, 0.0, 0.0});
  InvResponseTransform<std::uint8_t> t(img);
  EXPECT_TRUE(t.vignettingIsIdentity());
  LUT forward;
  fillEmorResponse(std::vector<float>(5, 0.0f), forward);
  t.setOutput(img.getExposure(), forward, 1.0);
  for (int v = 0; v < 256; ++v) {
    const double inv = lookupInverse(t.responseLut(), v / 255.0);
    const double expected = lookupForward(forward, inv);
    const auto rgb = t.applyRgb(vigra::RGBValue<std::uint8_t>(v, v, v), DoublePoint(3.5, 90.25));
    ASSERT_EQ(expected, rgb.red()) << v;
    ASSERT_EQ(expected, rgb.blue()) << v;
    ASSERT_EQ(expected, t.apply(static_cast<std::uint8_t>(v), DoublePoint(199.0, 0.0))) << v;
  }
  img.setRadialVigCorrCoeff({1.0, -0.2, 0.0, 0.0});
  EXPECT_FALSE(InvResponseTransform<std::uint8_t>(img).vignettingIsIdentity());
}

// An EMoR photo with white balance and exposure: every step of the correction is at work.
SrcPanoImage balancedEmorImage() {
  SrcPanoImage img = plainImage();
  img.setResponseType(0);
  img.setEMoRParams({0.2f, -0.1f, 0.05f, 0.0f, 0.01f});
  img.setWhiteBalanceRed(1.1);
  img.setWhiteBalanceBlue(0.9);
  img.setExposureValue(0.5);
  return img;
}

LUT emorOutput() {
  LUT forward;
  fillEmorResponse(std::vector<float>(5, 0.0f), forward);
  return forward;
}

// 8-bit values come from a per-value table where the vignetting is the identity; it must give
// the steps' own results, also after the output changes and for a new exposure ratio.
TEST(InverseLookup, EightBitTablesFollowTheSteps) {
  const SrcPanoImage img = balancedEmorImage();
  const LUT forward = emorOutput();
  InvResponseTransform<std::uint8_t> t(img);
  for (double destExposure : {1.0, 0.37, img.getExposure()}) {
    t.setOutput(destExposure, forward, 1.0);
    const double factor = destExposure / img.getExposure();
    for (int v = 0; v < 256; ++v) {
      const double inv = lookupInverse(t.responseLut(), v / 255.0);
      const double scaled = factor == 1.0 ? inv : inv * factor;
      const auto rgb = t.applyRgb(vigra::RGBValue<std::uint8_t>(v, v, v), DoublePoint(1.0, 2.0));
      ASSERT_EQ(lookupForward(forward, scaled / 1.1), rgb.red()) << v;
      ASSERT_EQ(lookupForward(forward, scaled), rgb.green()) << v;
      ASSERT_EQ(lookupForward(forward, scaled / 0.9), rgb.blue()) << v;
      ASSERT_EQ(lookupForward(forward, scaled), t.apply(static_cast<std::uint8_t>(v), DoublePoint(0, 0))) << v;
    }
  }
  t.setHDROutput(true);
  EXPECT_EQ(lookupInverse(t.responseLut(), 100 / 255.0) * (1.0 / img.getExposure()),
            t.apply(static_cast<std::uint8_t>(100), DoublePoint(0, 0)));
}

// A remap-style conversion: limited to 0..255, halves up.
std::uint8_t toEightBit(double v) {
  if (!(v >= 0.0)) return 0;
  if (v > 255.0) return 255;
  return static_cast<std::uint8_t>(v + 0.5);
}

// With a dithered output the 8-bit tables give the dither's own results and take the same
// draws: a second transform's ditherValue on the steps' values is the reference. Scales
// from a plain 8-bit output to values too large for the table.
TEST(InverseLookup, EightBitDitherTablesFollowTheSteps) {
  const SrcPanoImage img = balancedEmorImage();
  const LUT forward = emorOutput();
  for (double destScale : {255.0, 65535.0, 1e17}) {
    for (double destExposure : {1.0, 0.37, img.getExposure()}) {
      InvResponseTransform<std::uint8_t> t(img);
      InvResponseTransform<std::uint8_t> reference(img);
      t.setOutput(destExposure, forward, destScale);
      const double factor = destExposure / img.getExposure();
      auto steps = [&](int v, double balance) {
        const double inv = lookupInverse(t.responseLut(), v / 255.0);
        const double scaled = factor == 1.0 ? inv : inv * factor;
        return lookupForward(forward, balance == 1.0 ? scaled : scaled / balance) * destScale;
      };
      // A row corrected at once (every third sample left out) draws as the single calls do.
      std::vector<vigra::RGBValue<std::uint8_t>> row;
      std::vector<unsigned char> sampled;
      for (int k = 0; k < 2000; ++k) {
        const int r = k & 255, g = (k * 7 + 3) & 255, b = 255 - (k & 255);
        const auto rgb = t.applyRgb(vigra::RGBValue<std::uint8_t>(r, g, b), DoublePoint(1.0, 2.0));
        ASSERT_EQ(reference.ditherValue(steps(r, 1.1)), rgb.red()) << k << " " << destScale;
        ASSERT_EQ(reference.ditherValue(steps(g, 1.0)), rgb.green()) << k << " " << destScale;
        ASSERT_EQ(reference.ditherValue(steps(b, 0.9)), rgb.blue()) << k << " " << destScale;
        ASSERT_EQ(reference.ditherValue(steps(g, 1.0)), t.apply(static_cast<std::uint8_t>(g), DoublePoint(0, 0)))
            << k << " " << destScale;
        row.emplace_back(r, g, b);
        sampled.push_back(k % 3 != 2);
      }
      std::vector<vigra::RGBValue<double>> out(row.size(), vigra::RGBValue<double>(-1.0));
      std::vector<vigra::RGBValue<double>> expected = out;
      InvResponseTransform<std::uint8_t> single(img);
      single.setOutput(destExposure, forward, destScale);
      for (std::size_t k = 0; k < row.size(); ++k)
        if (sampled[k]) expected[k] = single.applyRgb(row[k], DoublePoint(0, 0));
      InvResponseTransform<std::uint8_t> batch(img);
      batch.setOutput(destExposure, forward, destScale);
      batch.applyRow(row.data(), sampled.data(), nullptr, nullptr, row.size(), out.data());
      ASSERT_EQ(expected, out) << destScale;
      // With the final conversion tabled as well: the converted values of the same draws.
      InvResponseTransform<std::uint8_t> finished(img);
      finished.setOutput(destExposure, forward, destScale);
      std::vector<vigra::RGBValue<std::uint8_t>> pixels(row.size(), vigra::RGBValue<std::uint8_t>(7));
      finished.applyRowTo(row.data(), sampled.data(), nullptr, nullptr, row.size(), pixels.data(),
                          &toEightBit);
      for (std::size_t k = 0; k < row.size(); ++k) {
        const vigra::RGBValue<std::uint8_t> want =
            sampled[k] ? vigra::RGBValue<std::uint8_t>(toEightBit(expected[k][0]), toEightBit(expected[k][1]),
                                                       toEightBit(expected[k][2]))
                       : vigra::RGBValue<std::uint8_t>(7);
        ASSERT_EQ(want, pixels[k]) << k << " " << destScale;
      }
      for (int k = 0; k < 32; ++k) {  // the same draws were taken
        const double next = single.ditherValue(0.5);
        ASSERT_EQ(next, batch.ditherValue(0.5)) << k;
        ASSERT_EQ(next, finished.ditherValue(0.5)) << k;
      }
    }
  }
}

}  // namespace
