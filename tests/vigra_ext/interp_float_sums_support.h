// The remap road's float sums against the interpolators' exact double sums for one pixel type:
// for every kernel, plain and masked, with and without wrap, at interior and border positions,
// both succeed or fail together and agree within one level. Each pixel type's instances are
// compiled in a file of their own: all of them in one took minutes under the sanitizers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include <vigra/basicimage.hxx>
#include <vigra/rgbvalue.hxx>

#include "vigra_ext/interpolators/Interpolators.h"

namespace vigra_ext::float_sums_test {

template <class T>
T randomChannel(std::mt19937& rng) {
  std::uniform_int_distribution<int> d(std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
  return static_cast<T>(d(rng));
}

template <class T>
void randomPixel(std::mt19937& rng, T& p) {
  p = randomChannel<T>(rng);
}
template <class T>
void randomPixel(std::mt19937& rng, vigra::RGBValue<T>& p) {
  for (int i = 0; i < 3; ++i) p[i] = randomChannel<T>(rng);
}

inline int levelsApart(long a, long b) { return static_cast<int>(std::labs(a - b)); }
template <class T>
int levelsApart(const vigra::RGBValue<T>& a, const vigra::RGBValue<T>& b) {
  int m = 0;
  for (int i = 0; i < 3; ++i) m = std::max(m, levelsApart(long(a[i]), long(b[i])));
  return m;
}
template <class T>
int levelsApart(T a, T b) {
  return levelsApart(long(a), long(b));
}

// Positions over the whole image and a margin of 20 pixels around it.
inline std::vector<std::pair<double, double>> positions(int w, int h) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(-20.0, w + 20.0), y(-20.0, h + 20.0);
  std::vector<std::pair<double, double>> p;
  for (int i = 0; i < 600; ++i) p.emplace_back(x(rng), y(rng));
  return p;
}

template <class Pixel>
void compareRoads() {
  using Image = vigra::BasicImage<Pixel>;
  using Mask = vigra::BasicImage<unsigned char>;
  // Smooth areas, hard edges and noise, so that the kernels' lobes overshoot too.
  const int w = 70, h = 50;
  std::mt19937 rng(11);
  Image image(w, h);
  Mask mask(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      randomPixel(rng, image(x, y));
      mask(x, y) = static_cast<unsigned char>((x / 7 + y / 5) % 4 == 0 ? 0 : (x * 37 + y) % 256);
    }
  using Iter = typename Image::const_traverser;
  using Acc = typename Image::ConstAccessor;
  using MIter = Mask::const_traverser;
  using MAcc = Mask::ConstAccessor;
  for (int kernel = 0; kernel < 8; ++kernel) {
    SCOPED_TRACE(kernel);
    withKernel(kernel, [&](auto k) {
      using K = decltype(k);
      for (bool wrap : {false, true}) {
        vigra_ext::KernelInterpolator<Iter, Acc, K> exact(srcImageRange(image), wrap);
        vigra_ext::KernelInterpolator<Iter, Acc, K, vigra_ext::FloatSums<Pixel>> fast(
            srcImageRange(image), wrap);
        vigra_ext::MaskedKernelInterpolator<Iter, Acc, MIter, MAcc, K> exactMasked(
            srcImageRange(image), srcImageRange(mask), wrap);
        vigra_ext::MaskedKernelInterpolator<Iter, Acc, MIter, MAcc, K, vigra_ext::FloatSums<Pixel>>
            fastMasked(srcImageRange(image), srcImageRange(mask), wrap);
        int sampled = 0;
        for (auto [x, y] : positions(w, h)) {
          Pixel a{}, b{};
          const bool okA = exact.sample(x, y, a);
          ASSERT_EQ(okA, fast.sample(x, y, b)) << x << ", " << y;
          if (okA) {
            ++sampled;
            EXPECT_LE(levelsApart(a, b), 1) << x << ", " << y;
          }
          unsigned char ma = 0, mb = 0;
          const bool okM = exactMasked.sample(x, y, a, ma);
          ASSERT_EQ(okM, fastMasked.sample(x, y, b, mb)) << x << ", " << y;
          if (okM) {
            EXPECT_LE(levelsApart(a, b), 1) << x << ", " << y;
            EXPECT_LE(levelsApart(long(ma), long(mb)), 1) << x << ", " << y;
          }
        }
        EXPECT_GT(sampled, 150);  // about a third of the positions lie inside
      }
    });
  }
}

}  // namespace vigra_ext::float_sums_test
