// The float sums' conversion to pixels; the sums themselves are compared with the exact ones
// per pixel type in interp_float_sums_<type>_test.cpp.
#include <gtest/gtest.h>

#include <limits>

#include <vigra/rgbvalue.hxx>

#include "vigra_ext/interpolators/Interpolators.h"

namespace {

// The conversion keeps the exact road's rule: clamped, halves away from zero.
TEST(FloatSums, ConversionClampsAndRoundsHalvesAwayFromZero) {
  using vigra_ext::detail::channelFromFloat;
  struct Case {
    float v;
    int u8, s16, u16;
  };
  const Case cases[] = {{-0.4f, 0, 0, 0},     {0.5f, 1, 1, 1},          {254.5f, 255, 255, 255},
                        {255.4f, 255, 255, 255}, {-2.5f, 0, -3, 0},      {2.5f, 3, 3, 3},
                        {-40000.f, 0, -32768, 0}, {40000.2f, 255, 32767, 40000},
                        {70000.f, 255, 32767, 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(int(channelFromFloat<unsigned char>(c.v)), c.u8);
    EXPECT_EQ(int(channelFromFloat<short>(c.v)), c.s16);
    EXPECT_EQ(int(channelFromFloat<unsigned short>(c.v)), c.u16);
    // RGB sums convert all lanes at once, by the same rule.
    const vigra_ext::detail::FloatRgbSum sum{c.v, c.v, c.v, 0.0f};
    EXPECT_EQ(vigra::RGBValue<unsigned char>(c.u8), vigra_ext::FloatSums<vigra::RGBValue<unsigned char>>::toPixel(sum));
    EXPECT_EQ(vigra::RGBValue<short>(c.s16), vigra_ext::FloatSums<vigra::RGBValue<short>>::toPixel(sum));
    EXPECT_EQ(vigra::RGBValue<unsigned short>(c.u16),
              vigra_ext::FloatSums<vigra::RGBValue<unsigned short>>::toPixel(sum));
  }
  // A lane that is not a number gives 0.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(vigra::RGBValue<unsigned char>(0, 7, 0),
            vigra_ext::FloatSums<vigra::RGBValue<unsigned char>>::toPixel(
                vigra_ext::detail::FloatRgbSum{nan, 7.2f, nan, 0.0f}));
}

}  // namespace
