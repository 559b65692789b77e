// Float sums against exact sums for 8-bit RGB pixels.
#include "tests/vigra_ext/interp_float_sums_support.h"

namespace {

TEST(FloatSums, WithinOneLevelOfTheExactSumsFor8BitRgbPixels) {
  vigra_ext::float_sums_test::compareRoads<vigra::RGBValue<unsigned char>>();
}

}  // namespace
