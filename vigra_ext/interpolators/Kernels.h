// The eight interpolation kernels. Each is an empty type with a fixed, even tap count
// `size` and `computeWeights(f, w)`, which fills `size` weights for the fraction
// f = p - floor(p) of a position. Weight t belongs to the pixel floor(p) + t - (size/2 - 1).
//
// The coefficient expressions and the order of the operations are part of the contract:
// results must agree to the last bit wherever a kernel is evaluated (remap loops, tests,
// cached and in-memory sources), so nothing here may be rearranged "algebraically".
#pragma once

#include <cmath>
#include <iosfwd>

namespace vigra_ext {

// Keys cubic convolution, A = -0.75, evaluated from each tap's distance.
struct interp_cubic {
  static constexpr int size = 4;
  // The weight of tap i at fraction f as the body of a GLSL function (KernelGlsl.cpp).
  void writeGlsl(std::ostream& os) const;
  static void computeWeights(double f, double* w) {
    w[0] = outer(1.0 + f);
    w[1] = inner(f);
    w[2] = inner(1.0 - f);
    w[3] = outer(2.0 - f);
  }

 private:
  // (A + 2) d^3 - (A + 3) d^2 + 1 for d <= 1; A d^3 - 5A d^2 + 8A d - 4A for 1 < d <= 2.
  static double inner(double d) { return (1.25 * d - 2.25) * d * d + 1.0; }
  static double outer(double d) { return ((-0.75 * d + 3.75) * d - 6.0) * d + 3.0; }
};

struct interp_spline16 {
  static constexpr int size = 4;
  // The weight of tap i at fraction f as the body of a GLSL function (KernelGlsl.cpp).
  void writeGlsl(std::ostream& os) const;
  static void computeWeights(double f, double* w) {
    w[0] = ((-1.0 / 3.0 * f + 4.0 / 5.0) * f - 7.0 / 15.0) * f;
    w[1] = ((f - 9.0 / 5.0) * f - 1.0 / 5.0) * f + 1.0;
    w[2] = ((6.0 / 5.0 - f) * f + 4.0 / 5.0) * f;
    w[3] = ((1.0 / 3.0 * f - 1.0 / 5.0) * f - 2.0 / 15.0) * f;
  }
};

struct interp_spline36 {
  static constexpr int size = 6;
  // The weight of tap i at fraction f as the body of a GLSL function (KernelGlsl.cpp).
  void writeGlsl(std::ostream& os) const;
  static void computeWeights(double f, double* w) {
    w[0] = ((1.0 / 11.0 * f - 45.0 / 209.0) * f + 26.0 / 209.0) * f;
    w[1] = ((-6.0 / 11.0 * f + 270.0 / 209.0) * f - 156.0 / 209.0) * f;
    w[2] = ((13.0 / 11.0 * f - 453.0 / 209.0) * f - 3.0 / 209.0) * f + 1.0;
    w[3] = ((-13.0 / 11.0 * f + 288.0 / 209.0) * f + 168.0 / 209.0) * f;
    w[4] = ((6.0 / 11.0 * f - 72.0 / 209.0) * f - 42.0 / 209.0) * f;
    w[5] = ((-1.0 / 11.0 * f + 12.0 / 209.0) * f + 7.0 / 209.0) * f;
  }
};

struct interp_spline64 {
  static constexpr int size = 8;
  // The weight of tap i at fraction f as the body of a GLSL function (KernelGlsl.cpp).
  void writeGlsl(std::ostream& os) const;
  static void computeWeights(double f, double* w) {
    w[0] = ((-1.0 / 41.0 * f + 168.0 / 2911.0) * f - 97.0 / 2911.0) * f;
    w[1] = ((6.0 / 41.0 * f - 1008.0 / 2911.0) * f + 582.0 / 2911.0) * f;
    w[2] = ((-24.0 / 41.0 * f + 4032.0 / 2911.0) * f - 2328.0 / 2911.0) * f;
    w[3] = ((49.0 / 41.0 * f - 6387.0 / 2911.0) * f - 3.0 / 2911.0) * f + 1.0;
    w[4] = ((-49.0 / 41.0 * f + 4050.0 / 2911.0) * f + 2340.0 / 2911.0) * f;
    w[5] = ((24.0 / 41.0 * f - 1080.0 / 2911.0) * f - 624.0 / 2911.0) * f;
    w[6] = ((-6.0 / 41.0 * f + 270.0 / 2911.0) * f + 156.0 / 2911.0) * f;
    w[7] = ((1.0 / 41.0 * f - 45.0 / 2911.0) * f - 26.0 / 2911.0) * f;
  }
};

// Sinc with a Lanczos window of half-width N/2. The weights are deliberately not
// normalised: callers that need a unit sum divide by the sum themselves.
template <int N>
struct interp_sinc {
  static_assert(N >= 2 && N % 2 == 0, "the sinc kernel needs an even tap count");
  static constexpr int size = N;
  // The weight of tap i at fraction f as the body of a GLSL function (KernelGlsl.cpp).
  void writeGlsl(std::ostream& os) const;
  static void computeWeights(double f, double* w) {
    constexpr int half = N / 2;
    double d = f + (half - 1);
    for (int t = 0; t < half; ++t, d -= 1.0) w[t] = weight(d);
    d = 1.0 - f;
    for (int t = half; t < N; ++t, d += 1.0) w[t] = weight(d);
  }

 private:
  static double sinc(double u) { return u == 0.0 ? 1.0 : std::sin(u) / u; }
  static double weight(double d) {
    const double s1 = sinc(d * M_PI);
    const double s2 = sinc((d * (1.0 / (N / 2))) * M_PI);
    return s2 * s1;
  }
};

struct interp_bilin {
  static constexpr int size = 2;
  static void computeWeights(double f, double* w) {
    w[0] = 1.0 - f;
    w[1] = f;
  }
};

// The tie f = 0.5 goes to the right-hand (lower) pixel.
struct interp_nearest {
  static constexpr int size = 2;
  static void computeWeights(double f, double* w) {
    w[0] = f < 0.5 ? 1.0 : 0.0;
    w[1] = f >= 0.5 ? 1.0 : 0.0;
  }
};

}  // namespace vigra_ext
