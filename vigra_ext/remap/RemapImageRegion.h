// The remap loop: fills one stripe of destination rows (or the whole destination) from a
// source image. Per destination pixel it maps the panorama position into the source, samples
// there, applies the inverse photometric response and writes the pixel and its 8-bit alpha.
// A pixel that cannot be mapped or sampled keeps its value and gets alpha 0. It reports the
// task "Remapping" to the display it is given and knows nothing of threads.
//
//   remapImageRegion(src ul, lr, acc, dest ul, lr, acc, alpha ul, acc,
//                    transform, pixelTransform, offset, Kernel(), wrap, progress);
//   remapImageRegionAlpha(the same with the source alpha ul, acc after the source);
//
// Source positions come a row at a time from CoordinateRow (CoordinateGrid.h): exact, or
// from the coordinate grid for transforms that opt in. The transform needs
// mapImageCoordinate(sx, sy, x, y) const; the pixel transform
// apply(value, DoublePoint) for grey pixels, applyRgb(value, DoublePoint) for RGB ones, and
// hdrOutput().
#pragma once

#include <algorithm>

#include <vigra/diff2d.hxx>

#include "panodata/DoublePoint.h"
#include "panodata/ProgressDisplayMulti.h"
#include "vigra_ext/remap/CoordinateGrid.h"
#include "vigra_ext/remap/RemapPixelTraits.h"
#include "vigra_ext/remap/RemapSampling.h"

namespace vigra_ext {

namespace detail {

// Keeps the "Remapping" task on the display for one loop call, also when the call throws.
// `wholeRows` is the row count of the whole remap when this loop runs one stripe of it.
class RemappingTask {
 public:
  RemappingTask(AppBase::MultiProgressDisplay& display, int rows, int wholeRows)
      : display_(display), reports_(wholeRows > 100) {
    // Without rows there is no step to weigh; any finite value serves.
    display_.pushTask(AppBase::ProgressTask("Remapping", "", rows > 0 ? 1.0 / rows : 1.0, 0.0));
  }
  ~RemappingTask() { display_.popTask(); }
  RemappingTask(const RemappingTask&) = delete;
  RemappingTask& operator=(const RemappingTask&) = delete;

  // After row k of `rows`: every rows / 20 rows once the remap has more than 100.
  void rowDone(int k, int rows) {
    if (reports_ && k % std::max(1, rows / 20) == 0) display_.setProgress(static_cast<double>(k) / rows);
  }

 private:
  AppBase::MultiProgressDisplay& display_;
  bool reports_;
};

}  // namespace detail

// The loop itself, over a sampling policy (RemapSampling.h).
template <class Sampling, class DestIterator, class DestAccessor, class AlphaIterator,
          class AlphaAccessor, class Transform, class PixelTransform>
void remapRegionWith(Sampling& sampling, DestIterator destUpperLeft, DestIterator destLowerRight,
                     DestAccessor destAcc, AlphaIterator alphaUpperLeft, AlphaAccessor alphaAcc,
                     const Transform& transform, PixelTransform& pixelTransform,
                     vigra::Diff2D offset, vigra::Diff2D srcSize, bool wrap,
                     AppBase::MultiProgressDisplay& progress, int wholeRows = -1) {
  using PixelType = typename Sampling::PixelType;
  using Traits = RemapPixelTraits<PixelType>;

  const int width = destLowerRight.x - destUpperLeft.x;
  const int rows = destLowerRight.y - destUpperLeft.y;
  const int xstart = offset.x;
  const int xend = xstart + width;
  const int ystart = offset.y;
  const int yend = ystart + rows;

  detail::RemappingTask task(progress, rows, wholeRows < 0 ? rows : wholeRows);
  const bool hdr = pixelTransform.hdrOutput();
  PixelType value = PixelType();
  CoordinateRow<Transform> coordinates(transform, xstart, xend, srcSize.x, srcSize.y, wrap);

  DestIterator destRow(destUpperLeft);
  AlphaIterator alphaRow(alphaUpperLeft);
  for (int y = ystart; y < yend; ++y) {
    {
      // The walkers hold the two rows (a cached image keeps them pinned) for the whole row.
      DestIterator d(destRow);
      AlphaIterator a(alphaRow);
      coordinates.map(y);
      for (int x = xstart; x < xend; ++x, ++d.x, ++a.x) {
        const double sx = coordinates.sourceX(x);
        const double sy = coordinates.sourceY(x);
        if (!coordinates.mapped(x) || !sampling.sample(sx, sy, value)) {
          alphaAcc.set(static_cast<unsigned char>(0), a);
          continue;
        }
        const ZerivBase::DoublePoint pos(sx, sy);
        destAcc.set(Traits::toPixel(Traits::correct(pixelTransform, value, pos)), d);
        alphaAcc.set(sampling.alpha(hdr, value), a);
      }
    }
    task.rowDone(y - ystart, rows);
    ++destRow.y;
    ++alphaRow.y;
  }
}

template <class SrcIterator, class SrcAccessor, class DestIterator, class DestAccessor,
          class Transform, class PixelTransform, class AlphaIterator, class AlphaAccessor,
          class Kernel>
void remapImageRegion(SrcIterator srcUpperLeft, SrcIterator srcLowerRight, SrcAccessor srcAcc,
                      DestIterator destUpperLeft, DestIterator destLowerRight, DestAccessor destAcc,
                      AlphaIterator alphaUpperLeft, AlphaAccessor alphaAcc,
                      const Transform& transform, PixelTransform& pixelTransform,
                      vigra::Diff2D offset, Kernel, bool wrap,
                      AppBase::MultiProgressDisplay& progress, int wholeRows = -1) {
  PlainSampling<SrcIterator, SrcAccessor, Kernel> sampling(srcUpperLeft, srcLowerRight, srcAcc,
                                                           wrap);
  remapRegionWith(sampling, destUpperLeft, destLowerRight, destAcc, alphaUpperLeft, alphaAcc,
                  transform, pixelTransform, offset, srcLowerRight - srcUpperLeft, wrap, progress,
                  wholeRows);
}

template <class SrcIterator, class SrcAccessor, class MaskIterator, class MaskAccessor,
          class DestIterator, class DestAccessor, class Transform, class PixelTransform,
          class AlphaIterator, class AlphaAccessor, class Kernel>
void remapImageRegionAlpha(SrcIterator srcUpperLeft, SrcIterator srcLowerRight,
                           SrcAccessor srcAcc, MaskIterator maskUpperLeft, MaskAccessor maskAcc,
                           DestIterator destUpperLeft, DestIterator destLowerRight,
                           DestAccessor destAcc, AlphaIterator alphaUpperLeft,
                           AlphaAccessor alphaAcc, const Transform& transform,
                           PixelTransform& pixelTransform, vigra::Diff2D offset, Kernel, bool wrap,
                           AppBase::MultiProgressDisplay& progress, int wholeRows = -1) {
  MaskedSampling<SrcIterator, SrcAccessor, MaskIterator, MaskAccessor, Kernel> sampling(
      srcUpperLeft, srcLowerRight, srcAcc, maskUpperLeft, maskAcc, wrap);
  remapRegionWith(sampling, destUpperLeft, destLowerRight, destAcc, alphaUpperLeft, alphaAcc,
                  transform, pixelTransform, offset, srcLowerRight - srcUpperLeft, wrap, progress,
                  wholeRows);
}

}  // namespace vigra_ext
