// The threaded remap drivers: split the destination rows into stripes of rows / n rows
// (n = the ThreadManager count, at most one stripe per row) and remap them on n threads, the
// calling thread one of them, started for this call and joined before returning
// (StripeRunner.h). The caller's display follows the last stripe; the others report to
// discarding displays. Each stripe works on its own copy of the pixel transform with the
// dither seeded 5489 + stripe index, and its rows are corrected in order, so the result
// does not depend on scheduling. Which thread does what does not matter either: the threads
// take bands of rows of any stripe as they come free (BandedRemap, BandBoard.h), so a thread
// that loses its processor holds up no stripe. Disk-cached images are remapped in stripes
// too: their cache serves concurrent readers.
//
// `workers`, the number of threads, is n unless given (tests run n stripes on fewer or more).
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <vigra/diff2d.hxx>

#include "panodata/ProgressDisplayMulti.h"
#include "vigra_ext/ThreadManager.h"
#include "vigra_ext/remap/RemapImageRegion.h"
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

// Remaps `rows` rows in stripes: makeStripe(rows, pixelTransform, display) gives a stripe's
// functor, makeSampling a thread's sampling policy (see BandedRemap).
template <class Functor, class Transform, class PixelTransform, class MakeStripe,
          class MakeSampling>
void remapInStripes(int rows, const Transform& transform, const PixelTransform& pixelTransform,
                    vigra::Diff2D srcSize, bool wrap, AppBase::MultiProgressDisplay& progress,
                    int workers, MakeStripe&& makeStripe, MakeSampling makeSampling) {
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

  std::vector<Functor> stripes;
  stripes.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    stripes.push_back(makeStripe(stripeRows(rows, n, i), transforms[static_cast<std::size_t>(i)],
                                 i + 1 == n ? progress : workerDisplays[static_cast<std::size_t>(i)]));
  BandedRemap<Functor, Transform, MakeSampling> remap(stripes, transform, srcSize, wrap,
                                                      std::move(makeSampling));
  // The calling thread runs the last worker: it starts on the last stripe and reports.
  const int count = workers > 0 ? workers : n;
  runStripes(count, [&](int i) { remap.work(i, i + 1 == count); });
  remap.finish();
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
                        bool wrap, AppBase::MultiProgressDisplay& progress, int workers = 0) {
  using Functor = TransformImageIntern<SrcIterator, SrcAccessor, DestIterator, DestAccessor,
                                       Transform, PixelTransform, AlphaIterator, AlphaAccessor,
                                       Kernel>;
  const int width = destLowerRight.x - destUpperLeft.x;
  detail::remapInStripes<Functor>(
      destLowerRight.y - destUpperLeft.y, transform, pixelTransform, srcLowerRight - srcUpperLeft,
      wrap, progress, workers,
      [&](StripeRows r, PixelTransform& stripeTransform, AppBase::MultiProgressDisplay& display) {
        return Functor(srcUpperLeft, srcLowerRight, srcAcc,
                       destUpperLeft + vigra::Diff2D(0, r.begin),
                       destUpperLeft + vigra::Diff2D(width, r.end), destAcc,
                       alphaUpperLeft + vigra::Diff2D(0, r.begin), alphaAcc, transform,
                       stripeTransform, vigra::Diff2D(offset.x, offset.y + r.begin), kernel,
                       wrap, display);
      },
      detail::plainSamplings<Kernel>(srcUpperLeft, srcLowerRight, srcAcc, wrap));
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
                             bool wrap, AppBase::MultiProgressDisplay& progress, int workers = 0) {
  using Functor =
      TransformImageAlphaIntern<SrcIterator, SrcAccessor, MaskIterator, MaskAccessor,
                                DestIterator, DestAccessor, Transform, PixelTransform,
                                AlphaIterator, AlphaAccessor, Kernel>;
  const int width = destLowerRight.x - destUpperLeft.x;
  detail::remapInStripes<Functor>(
      destLowerRight.y - destUpperLeft.y, transform, pixelTransform, srcLowerRight - srcUpperLeft,
      wrap, progress, workers,
      [&](StripeRows r, PixelTransform& stripeTransform, AppBase::MultiProgressDisplay& display) {
        return Functor(srcUpperLeft, srcLowerRight, srcAcc, maskUpperLeft, maskAcc,
                       destUpperLeft + vigra::Diff2D(0, r.begin),
                       destUpperLeft + vigra::Diff2D(width, r.end), destAcc,
                       alphaUpperLeft + vigra::Diff2D(0, r.begin), alphaAcc, transform,
                       stripeTransform, vigra::Diff2D(offset.x, offset.y + r.begin), kernel,
                       wrap, display);
      },
      detail::maskedSamplings<Kernel>(srcUpperLeft, srcLowerRight, srcAcc, maskUpperLeft, maskAcc,
                                      wrap));
}

}  // namespace vigra_ext
