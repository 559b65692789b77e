// Helpers of the remap loop tests (a fake affine transform, an identity photometric
// transform): run the plain or masked loop with a kernel, read and write pixels of plain and
// disk-cached images, and remap one pixel with a forced photometric result. The tests are split
// over several files, each compiling the loops for its own pixel types: in one file they took
// many minutes to build with the sanitizers.
#pragma once

#include <gtest/gtest.h>

#include "tests/vigra_ext/remap_test_support.h"

namespace remap_loop_test {

using namespace remap_test;
using vigra::Diff2D;

using BImage = vigra::BasicImage<unsigned char>;
using RGBF = vigra::RGBValue<float>;
using RGB8 = vigra::RGBValue<unsigned char>;
using CachedRGB8 = vigra::CachedFileImage<RGB8>;
using CachedAlpha = vigra::CachedFileImage<unsigned char>;

template <class T>
T pixel(const vigra::BasicImage<T>& img, int x, int y) {
  return img(x, y);
}
template <class T>
T pixel(const vigra::CachedFileImage<T>& img, int x, int y) {
  return img.fetchRow(y)[x];
}
template <class T>
void setPixel(vigra::BasicImage<T>& img, int x, int y, const T& v) {
  img(x, y) = v;
}
template <class T>
void setPixel(vigra::CachedFileImage<T>& img, int x, int y, const T& v) {
  img.fetchRowForWriting(y)[x] = v;
}

// Runs the plain loop, or the masked one when a mask is given, with the kernel K.
template <class K, class Src, class Dest, class Alpha, class Mask = BImage>
void remapLoopWith(K k, const Src& src, Dest& dest, Alpha& alpha, const FakeAffineTransform& t,
                   IdentityPhotometric& pt, AppBase::MultiProgressDisplay& display,
                   const Mask* mask = nullptr, Diff2D offset = Diff2D(0, 0)) {
  if (mask)
    vigra_ext::remapImageRegionAlpha(src.upperLeft(), src.lowerRight(), src.accessor(),
                                     mask->upperLeft(), mask->accessor(), dest.upperLeft(),
                                     dest.lowerRight(), dest.accessor(), alpha.upperLeft(),
                                     alpha.accessor(), t, pt, offset, k, false, display);
  else
    vigra_ext::remapImageRegion(src.upperLeft(), src.lowerRight(), src.accessor(),
                                dest.upperLeft(), dest.lowerRight(), dest.accessor(),
                                alpha.upperLeft(), alpha.accessor(), t, pt, offset, k, false,
                                display);
}

// The same with the kernel of a number (every kernel's loop is compiled for the types).
template <class Src, class Dest, class Alpha, class Mask = BImage>
void remapLoop(int kernel, const Src& src, Dest& dest, Alpha& alpha, const FakeAffineTransform& t,
               IdentityPhotometric& pt, AppBase::MultiProgressDisplay& display,
               const Mask* mask = nullptr, Diff2D offset = Diff2D(0, 0)) {
  vigra_ext::withKernel(kernel, [&](auto k) {
    remapLoopWith(k, src, dest, alpha, t, pt, display, mask, offset);
  });
}

constexpr int kIdentityKernels[] = {kNearest, kBilin, kCubic, kSpline16, kSpline36, kSpline64};

// A mask of 255, 100 and 0 patches.
template <class Mask>
void fillMask(Mask& m) {
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x)
      setPixel(m, x, y, static_cast<unsigned char>(x < 4 ? 0 : (y < 5 ? 100 : 255)));
}

// One pixel, remapped with a photometric result forced to r.
template <class P>
P convertedThroughLoop(double r, bool hdr = false, P sampled = P()) {
  vigra::BasicImage<P> src(1, 1, sampled);
  vigra::BasicImage<P> dest(1, 1);
  BImage alpha(1, 1);
  IdentityPhotometric pt;
  pt.forced = r;
  pt.hdr = hdr;
  AppBase::DummyMultiProgressDisplay display;
  remapLoopWith(vigra_ext::interp_nearest(), src, dest, alpha, FakeAffineTransform{}, pt, display);
  return dest(0, 0);
}

}  // namespace remap_loop_test
