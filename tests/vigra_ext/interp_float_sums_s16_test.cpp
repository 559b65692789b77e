// Float sums against exact sums for signed 16-bit grey pixels.
#include "tests/vigra_ext/interp_float_sums_support.h"

namespace {

TEST(FloatSums, WithinOneLevelOfTheExactSumsForSigned16BitGreyPixels) {
  vigra_ext::float_sums_test::compareRoads<short>();
}

}  // namespace
