// Weights of the eight kernels and their numbering.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "vigra_ext/interpolators/InterpolatorNumber.h"
#include "vigra_ext/interpolators/Kernels.h"

namespace vigra_ext {
namespace {

struct KernelInfo {
  int size;
  std::vector<double> weights;
};

// The size comes from the kernel's type, so n is a compile-time constant. Weights are returned in
// tap order, and a number outside 0 to 7 makes withKernel throw.
KernelInfo weightsOf(int number, double f) {
  return withKernel(number, [f](auto kernel) {
    constexpr int n = decltype(kernel)::size;
    std::vector<double> w(n);
    kernel.computeWeights(f, w.data());
    return KernelInfo{n, w};
  });
}

bool isSinc(int number) { return number == 3 || number == 7; }

// At fraction 0 the whole weight falls on the position's own pixel, tap size / 2 - 1: tap 1 of 4,
// tap 15 of 32. The sinc kernels get 1e-16 of slack because the sine of a rounded multiple of pi
// is not exactly 0.
TEST(InterpKernels, WholePositionSelectsOnePixel) {
  for (int number = 0; number < kernelCount; ++number) {
    SCOPED_TRACE("kernel " + std::to_string(number));
    const KernelInfo k = weightsOf(number, 0.0);
    for (int t = 0; t < k.size; ++t) {
      const double expected = t == k.size / 2 - 1 ? 1.0 : 0.0;
      if (isSinc(number))
        EXPECT_NEAR(k.weights[t], expected, 1e-16) << "tap " << t;
      else
        EXPECT_EQ(k.weights[t], expected) << "tap " << t;
    }
  }
}

// The expected weights can be checked by hand: cubic at 0.25 gives -0.10546875 + 0.87890625 +
// 0.26171875 - 0.03515625 = 1. The nearest kernel keeps two taps and moves the whole weight to the
// right one at 0.5.
TEST(InterpKernels, WeightTables) {
  struct Case {
    const char* name;
    int number;
    double f;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"cubic 0.5", 0, 0.5, {-0.09375, 0.59375, 0.59375, -0.09375}},
      {"cubic 0.25", 0, 0.25, {-0.10546875, 0.87890625, 0.26171875, -0.03515625}},
      {"spline16 0.25", 1, 0.25, {-0.071875, 0.853125, 0.259375, -0.040625}},
      {"spline16 0.5", 1, 0.5, {-0.075, 0.575, 0.575, -0.075}},
      {"bilinear 0.25", 5, 0.25, {0.75, 0.25}},
      {"bilinear 0.5", 5, 0.5, {0.5, 0.5}},
      {"nearest 0.25", 6, 0.25, {1.0, 0.0}},
      {"nearest 0.4999", 6, 0.4999, {1.0, 0.0}},
      {"nearest tie goes right", 6, 0.5, {0.0, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KernelInfo k = weightsOf(c.number, c.f);
    ASSERT_EQ(k.size, int(c.expected.size()));
    for (int t = 0; t < k.size; ++t) EXPECT_NEAR(k.weights[t], c.expected[t], 1e-15) << "tap " << t;
  }
}

// The polynomial kernels sum to 1 everywhere; the sinc kernels are not normalised and
// gain most halfway between pixels.
TEST(InterpKernels, WeightSums) {
  struct Case {
    int number;
    double f;
    double sum;
    double tolerance;
  };
  const Case cases[] = {
      {3, 0.5, 1.0024327743864216, 1e-15}, {7, 0.5, 1.0000387899770657, 1e-15},
      {3, 0.0, 1.0, 1e-15},                {7, 0.0, 1.0, 1e-15},
  };
  for (const Case& c : cases) {
    const KernelInfo k = weightsOf(c.number, c.f);
    EXPECT_NEAR(std::accumulate(k.weights.begin(), k.weights.end(), 0.0), c.sum, c.tolerance)
        << "kernel " << c.number << " at " << c.f;
  }
  auto sumAt = [](int number, double f) {
    const KernelInfo k = weightsOf(number, f);
    return std::accumulate(k.weights.begin(), k.weights.end(), 0.0);
  };
  for (int number = 0; number < kernelCount; ++number) {
    // 0.0625 is exact in binary, so the 16 steps carry no rounding drift and land on 0.5 itself,
    // where the sinc sums peak.
    for (double f = 0.0; f < 1.0; f += 0.0625) {
      const double sum = sumAt(number, f);
      if (isSinc(number)) {
        EXPECT_GE(sum, 1.0 - 1e-15) << "kernel " << number << " at " << f;
        EXPECT_LE(sum, sumAt(number, 0.5) + 1e-15) << "kernel " << number << " at " << f;
      } else {
        EXPECT_NEAR(sum, 1.0, 1e-15) << "kernel " << number << " at " << f;
      }
    }
  }
}

// Swapping left and right must change nothing: cubic weighs tap 0 at 0.25 with -0.10546875, and
// tap 3 at 0.75 must get the same. The tolerance covers the rounding of 1.0 - f.
TEST(InterpKernels, MirrorSymmetry) {
  const double fractions[] = {0.01, 0.1, 0.25, 0.3, 0.5, 0.7, 0.9};
  for (int number = 0; number < kernelCount; ++number) {
    for (double f : fractions) {
      if (number == 6 && f == 0.5) continue;  // the tie of nearest is not symmetric
      const KernelInfo a = weightsOf(number, f);
      const KernelInfo b = weightsOf(number, 1.0 - f);
      for (int t = 0; t < a.size; ++t)
        EXPECT_NEAR(a.weights[t], b.weights[a.size - 1 - t], 1e-14)
            << "kernel " << number << " f " << f << " tap " << t;
    }
  }
}

TEST(InterpKernels, NumbersSelectKernels) {
  struct Case {
    int number;
    int size;
  };
  const Case cases[] = {{0, 4}, {1, 4}, {2, 6}, {3, 8}, {4, 8}, {5, 2}, {6, 2}, {7, 32}};
  for (const Case& c : cases) EXPECT_EQ(weightsOf(c.number, 0.3).size, c.size) << c.number;

  // 3 and 4 have the same tap count but are different kernels.
  EXPECT_NE(weightsOf(3, 0.3).weights, weightsOf(4, 0.3).weights);
  // Checked while compiling: kernelNumber maps a kernel type back to the number by which
  // withKernel selects it.
  static_assert(kernelNumber<interp_sinc<8>>() == 3 && kernelNumber<interp_spline64>() == 4);
  static_assert(kernelNumber<interp_sinc<32>>() == 7 && kernelNumber<interp_cubic>() == 0);

  // One below the range, the first past its end and a far one; withKernel has to throw rather than
  // fall back to some kernel.
  for (int bad : {-1, 8, 100}) {
    EXPECT_FALSE(isInterpolatorNumber(bad));
    EXPECT_THROW(withKernel(bad, [](auto) { return 0; }), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace vigra_ext
