// One stripe of a threaded remap: it holds the arguments of one remap loop call, and calling
// it makes that call, the stripe alone. The threaded drivers hand all their stripes to the
// loop at once instead (BandedRemap), so that any free thread works on any of them. The
// images, the geometric transform, the pixel transform and the progress display are the
// caller's (the driver's) and must outlive the call; the iterators are values placed on the
// stripe's rows.
#pragma once

#include <vigra/diff2d.hxx>

#include "panodata/ProgressDisplayMulti.h"
#include "vigra_ext/remap/RemapImageRegion.h"

namespace vigra_ext {

template <class SrcIterator, class SrcAccessor, class DestIterator, class DestAccessor,
          class Transform, class PixelTransform, class AlphaIterator, class AlphaAccessor,
          class Kernel>
struct TransformImageIntern {
  TransformImageIntern(SrcIterator srcUpperLeft, SrcIterator srcLowerRight, SrcAccessor srcAcc,
                       DestIterator destUpperLeft, DestIterator destLowerRight,
                       DestAccessor destAcc, AlphaIterator alphaUpperLeft, AlphaAccessor alphaAcc,
                       const Transform& transform, PixelTransform& pixelTransform,
                       vigra::Diff2D offset, Kernel, bool wrap,
                       AppBase::MultiProgressDisplay& progress)
      : srcUpperLeft(srcUpperLeft), srcLowerRight(srcLowerRight), srcAcc(srcAcc),
        destUpperLeft(destUpperLeft), destLowerRight(destLowerRight), destAcc(destAcc),
        alphaUpperLeft(alphaUpperLeft), alphaAcc(alphaAcc), transform(&transform),
        pixelTransform(&pixelTransform), offset(offset), wrap(wrap), progress(&progress) {}

  void operator()() const {
    remapImageRegion(srcUpperLeft, srcLowerRight, srcAcc, destUpperLeft, destLowerRight, destAcc,
                     alphaUpperLeft, alphaAcc, *transform, *pixelTransform, offset, Kernel(),
                     wrap, *progress);
  }

  SrcIterator srcUpperLeft;
  SrcIterator srcLowerRight;
  SrcAccessor srcAcc;
  DestIterator destUpperLeft;
  DestIterator destLowerRight;
  DestAccessor destAcc;
  AlphaIterator alphaUpperLeft;
  AlphaAccessor alphaAcc;
  const Transform* transform;
  PixelTransform* pixelTransform;
  vigra::Diff2D offset;
  bool wrap;
  AppBase::MultiProgressDisplay* progress;
};

template <class SrcIterator, class SrcAccessor, class MaskIterator, class MaskAccessor,
          class DestIterator, class DestAccessor, class Transform, class PixelTransform,
          class AlphaIterator, class AlphaAccessor, class Kernel>
struct TransformImageAlphaIntern {
  TransformImageAlphaIntern(SrcIterator srcUpperLeft, SrcIterator srcLowerRight,
                            SrcAccessor srcAcc, MaskIterator maskUpperLeft, MaskAccessor maskAcc,
                            DestIterator destUpperLeft, DestIterator destLowerRight,
                            DestAccessor destAcc, AlphaIterator alphaUpperLeft,
                            AlphaAccessor alphaAcc, const Transform& transform,
                            PixelTransform& pixelTransform, vigra::Diff2D offset, Kernel,
                            bool wrap, AppBase::MultiProgressDisplay& progress)
      : srcUpperLeft(srcUpperLeft), srcLowerRight(srcLowerRight), srcAcc(srcAcc),
        maskUpperLeft(maskUpperLeft), maskAcc(maskAcc), destUpperLeft(destUpperLeft),
        destLowerRight(destLowerRight), destAcc(destAcc), alphaUpperLeft(alphaUpperLeft),
        alphaAcc(alphaAcc), transform(&transform), pixelTransform(&pixelTransform),
        offset(offset), wrap(wrap), progress(&progress) {}

  void operator()() const {
    remapImageRegionAlpha(srcUpperLeft, srcLowerRight, srcAcc, maskUpperLeft, maskAcc,
                          destUpperLeft, destLowerRight, destAcc, alphaUpperLeft, alphaAcc,
                          *transform, *pixelTransform, offset, Kernel(), wrap, *progress);
  }

  SrcIterator srcUpperLeft;
  SrcIterator srcLowerRight;
  SrcAccessor srcAcc;
  MaskIterator maskUpperLeft;
  MaskAccessor maskAcc;
  DestIterator destUpperLeft;
  DestIterator destLowerRight;
  DestAccessor destAcc;
  AlphaIterator alphaUpperLeft;
  AlphaAccessor alphaAcc;
  const Transform* transform;
  PixelTransform* pixelTransform;
  vigra::Diff2D offset;
  bool wrap;
  AppBase::MultiProgressDisplay* progress;
};

}  // namespace vigra_ext
