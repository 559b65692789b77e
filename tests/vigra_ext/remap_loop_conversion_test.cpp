// The remap loops' conversion of corrected values to each pixel type, channel by channel.
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>

#include "tests/vigra_ext/remap_loop_support.h"

namespace {

using namespace remap_loop_test;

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
  remapLoopWith(vigra_ext::interp_nearest(), src, dest, alpha, FakeAffineTransform{}, pt, display);
  EXPECT_EQ(vigra::RGBValue<double>(0.0, 0.5, 2.0), dest(0, 0));
}

}  // namespace
