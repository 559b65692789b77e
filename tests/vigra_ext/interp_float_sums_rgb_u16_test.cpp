// Float sums against exact sums for 16-bit RGB pixels.
#include "tests/vigra_ext/interp_float_sums_support.h"

namespace {

TEST(FloatSums, WithinOneLevelOfTheExactSumsFor16BitRgbPixels) {
  vigra_ext::float_sums_test::compareRoads<vigra::RGBValue<unsigned short>>();
}

}  // namespace
