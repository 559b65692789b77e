// The threaded remap drivers: split the destination rows into stripes of rows / n rows
// (n = the ThreadManager count, at most one stripe per row), run each stripe's functor,
// all but the last on threads started for this call, the last on the calling thread with the
// caller's progress display, and join before returning (StripeRunner.h). Workers report to
// discarding displays. Each stripe works on its own copy of the pixel transform with the
// dither seeded 5489 + stripe index, so the result does not depend on scheduling; stripes
// done early sample bands for the others, which still correct their own. Disk-cached
// images are remapped in stripes too: their cache serves concurrent readers.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include <vigra/diff2d.hxx>

#include "panodata/ProgressDisplayMulti.h"
#include "vigra_ext/ThreadManager.h"
#include "vigra_ext/remap/StripeRunner.h"
#include "vigra_ext/remap/TransformImageIntern.h"

namespace vigra_ext {
namespace detail {

template <class PixelTransform, class = void>
struct HasDitherSeed : std::false_type {};
template <class PixelTransform>
struct HasDitherSeed<PixelTransform, std::void_t<decltype(std::declval<PixelTransform&>().setDitherSeed(
                                          std::uint32_t()))>> : std::true_type {};

constexpr std::uint32_t kFirstStripeDitherSeed = 5489;

// Runs stripeCall(rows, pixelTransform, display, board, index) for every stripe of `rows`
// rows; with more than one stripe they share a band board (BandBoard.h), else it is null.
template <class PixelTransform, class StripeCall>
void remapInStripes(int rows, const PixelTransform& pixelTransform,
                    AppBase::MultiProgressDisplay& progress, StripeCall&& stripeCall) {
  const int threads = ThreadManager::instance()->threadCount();
  if (rows <= 0) return;
  const int n = stripeCount(rows, threads);

  std::vector<PixelTransform> transforms;
  transforms.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    transforms.push_back(pixelTransform);
    if constexpr (HasDitherSeed<PixelTransform>::value)
      transforms.back().setDitherSeed(kFirstStripeDitherSeed + static_cast<std::uint32_t>(i));
  }
  std::vector<AppBase::DummyMultiProgressDisplay> workerDisplays =
      createWorkerProgressDisplays(static_cast<unsigned>(n - 1));

  std::vector<StripeRows> stripes;
  for (int i = 0; i < n; ++i) stripes.push_back(stripeRows(rows, n, i));
  BandBoard board(stripes, kBandRows);
  runStripes(n, [&](int i) {
    AppBase::MultiProgressDisplay& display =
        i + 1 == n ? progress : workerDisplays[static_cast<std::size_t>(i)];
    stripeCall(stripes[static_cast<std::size_t>(i)], transforms[static_cast<std::size_t>(i)],
               display, n > 1 ? &board : nullptr, i);
  });
}

}  // namespace detail

template <class SrcIterator, class SrcAccessor, class DestIterator, class DestAccessor,
          class Transform, class PixelTransform, class AlphaIterator, class AlphaAccessor,
          class Kernel>
void remapImageThreaded(SrcIterator srcUpperLeft, SrcIterator srcLowerRight, SrcAccessor srcAcc,
                        DestIterator destUpperLeft, DestIterator destLowerRight,
                        DestAccessor destAcc, AlphaIterator alphaUpperLeft,
                        AlphaAccessor alphaAcc, const Transform& transform,
                        PixelTransform& pixelTransform, vigra::Diff2D offset, Kernel kernel,
                        bool wrap, AppBase::MultiProgressDisplay& progress) {
  using Functor = TransformImageIntern<SrcIterator, SrcAccessor, DestIterator, DestAccessor,
                                       Transform, PixelTransform, AlphaIterator, AlphaAccessor,
                                       Kernel>;
  const int width = destLowerRight.x - destUpperLeft.x;
  detail::remapInStripes(
      destLowerRight.y - destUpperLeft.y, pixelTransform, progress,
      [&](StripeRows r, PixelTransform& stripeTransform, AppBase::MultiProgressDisplay& display,
          BandBoard* board, int i) {
        Functor stripe(srcUpperLeft, srcLowerRight, srcAcc,
                             destUpperLeft + vigra::Diff2D(0, r.begin),
                             destUpperLeft + vigra::Diff2D(width, r.end), destAcc,
                             alphaUpperLeft + vigra::Diff2D(0, r.begin), alphaAcc, transform,
                             stripeTransform, vigra::Diff2D(offset.x, offset.y + r.begin),
                             kernel, wrap, display);
        stripe.wholeRows = destLowerRight.y - destUpperLeft.y;
        stripe.board = board;
        stripe.stripe = i;
        stripe();
      });
}

template <class SrcIterator, class SrcAccessor, class MaskIterator, class MaskAccessor,
          class DestIterator, class DestAccessor, class Transform, class PixelTransform,
          class AlphaIterator, class AlphaAccessor, class Kernel>
void remapImageAlphaThreaded(SrcIterator srcUpperLeft, SrcIterator srcLowerRight,
                             SrcAccessor srcAcc, MaskIterator maskUpperLeft, MaskAccessor maskAcc,
                             DestIterator destUpperLeft, DestIterator destLowerRight,
                             DestAccessor destAcc, AlphaIterator alphaUpperLeft,
                             AlphaAccessor alphaAcc, const Transform& transform,
                             PixelTransform& pixelTransform, vigra::Diff2D offset, Kernel kernel,
                             bool wrap, AppBase::MultiProgressDisplay& progress) {
  using Functor =
      TransformImageAlphaIntern<SrcIterator, SrcAccessor, MaskIterator, MaskAccessor,
                                DestIterator, DestAccessor, Transform, PixelTransform,
                                AlphaIterator, AlphaAccessor, Kernel>;
  const int width = destLowerRight.x - destUpperLeft.x;
  detail::remapInStripes(
      destLowerRight.y - destUpperLeft.y, pixelTransform, progress,
      [&](StripeRows r, PixelTransform& stripeTransform, AppBase::MultiProgressDisplay& display,
          BandBoard* board, int i) {
        Functor stripe(srcUpperLeft, srcLowerRight, srcAcc, maskUpperLeft, maskAcc,
                             destUpperLeft + vigra::Diff2D(0, r.begin),
                             destUpperLeft + vigra::Diff2D(width, r.end), destAcc,
                             alphaUpperLeft + vigra::Diff2D(0, r.begin), alphaAcc, transform,
                             stripeTransform, vigra::Diff2D(offset.x, offset.y + r.begin),
                             kernel, wrap, display);
        stripe.wholeRows = destLowerRight.y - destUpperLeft.y;
        stripe.board = board;
        stripe.stripe = i;
        stripe();
      });
}

}  // namespace vigra_ext
