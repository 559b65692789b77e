// Float sums against exact sums for 16-bit grey pixels.
#include "tests/vigra_ext/interp_float_sums_support.h"

namespace {

TEST(FloatSums, WithinOneLevelOfTheExactSumsFor16BitGreyPixels) {
  vigra_ext::float_sums_test::compareRoads<unsigned short>();
}

}  // namespace
