// Shared helpers of the interpolator tests: sample an image (and a mask) with the kernel of
// a number, and check that a failed sample leaves its outputs untouched.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "vigra_ext/interpolators/Interpolators.h"

namespace vigra_ext::test {

template <class T>
bool sameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A value no sample produces in these tests, to see that a failed call wrote nothing.
template <class T>
T sentinel() {
  T v;
  std::memset(static_cast<void*>(&v), 0x5a, sizeof(T));
  return v;
}

template <class Image>
std::optional<typename Image::value_type> samplePlain(int kernel, const Image& image, bool wrap,
                                                      double x, double y) {
  using Pixel = typename Image::value_type;
  return withKernel(kernel, [&](auto k) -> std::optional<Pixel> {
    ImageInterpolator<Image, decltype(k)> interp(srcImageRange(image), wrap);
    Pixel v = sentinel<Pixel>();
    if (interp.sample(x, y, v)) return v;
    EXPECT_TRUE(sameBits(v, sentinel<Pixel>())) << "a failed sample wrote its result";
    return std::nullopt;
  });
}

template <class Pixel>
struct MaskedSample {
  Pixel value;
  unsigned char mask;
};

template <class Image, class Mask>
std::optional<MaskedSample<typename Image::value_type>> sampleMasked(int kernel, const Image& image,
                                                                     const Mask& mask, bool wrap,
                                                                     double x, double y) {
  using Pixel = typename Image::value_type;
  return withKernel(kernel, [&](auto k) -> std::optional<MaskedSample<Pixel>> {
    // Unqualified: found by argument-dependent lookup for every image type.
    MaskedImageInterpolator<Image, Mask, decltype(k)> interp(srcImageRange(image),
                                                             srcImageRange(mask), wrap);
    MaskedSample<Pixel> s{sentinel<Pixel>(), 0x5a};
    if (interp.sample(x, y, s.value, s.mask)) return s;
    EXPECT_TRUE(sameBits(s.value, sentinel<Pixel>()) && s.mask == 0x5a)
        << "a failed sample wrote its outputs";
    return std::nullopt;
  });
}

// Kernel numbers used in the tables.
enum : int { kCubic = 0, kSpline16, kSpline36, kSinc8, kSpline64, kBilin, kNearest, kSinc32 };

}  // namespace vigra_ext::test
