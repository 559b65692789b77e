// The interpolator switches: the single place where the run-time interpolator number
// becomes a kernel type (0 cubic, 1 spline16, 2 spline36, 3 sinc<8>, 4 spline64, 5 bilinear,
// 6 nearest, 7 sinc<32>). Any other number throws std::invalid_argument before anything is
// written. The sizes are checked here once, before any thread starts: ranges must not be
// negative, and where the images are known (disk-cached iterators) the destination and its
// alpha must lie inside their images and a source alpha must have the source's size; an
// in-memory alpha, known only by its corner, must be as large as its partner image.
#pragma once

#include <vigra/diff2d.hxx>
#include <vigra/error.hxx>

#include "panodata/ProgressDisplayMulti.h"
#include "vigra_ext/interpolators/InterpolatorNumber.h"
#include "vigra_ext/remap/RemapImageThreaded.h"

namespace vigra_ext {
namespace detail {

// Whether w x h pixels from the iterator lie inside its image; true where the image is unknown.
template <class Iterator>
bool fitsImage(const Iterator&, int, int) {
  // An iterator of another type is not asked for an extent, so in-memory corners pass here with
  // any w and h. The range overloads at the end of the file are where an in-memory alpha gets
  // measured.
  return true;
}
// Overload resolution prefers this more specialized template for disk-cached iterators, read-only
// and writable alike. An iterator type that matches only the general template above goes unchecked
// without any compile error.
template <class T, bool Writable>
bool fitsImage(const vigra::BasicCachedFileImageIterator<T, Writable>& i, int w, int h) {
  const auto* image = i.image();
  const int x = i.x;
  const int y = i.y;
  // The null test must come first, as the later terms dereference image. The bounds are inclusive
  // because x + w is one past the last column: in an image 100 wide, x = 10 with w = 90 passes and
  // w = 91 fails. An empty range at the far edge passes too.
  return image != nullptr && x >= 0 && y >= 0 && x + w <= image->width() &&
         y + h <= image->height();
}

template <class Iterator>
bool sameSizeImage(const Iterator&, int, int) {
  return true;
}
// Stricter than fitsImage: the iterator must stand at the image's origin and the size must match
// exactly, so a window into a larger disk-cached mask is refused even where it would hold enough
// pixels.
template <class T, bool Writable>
bool sameSizeImage(const vigra::BasicCachedFileImageIterator<T, Writable>& i, int w, int h) {
  const auto* image = i.image();
  const int x = i.x;
  const int y = i.y;
  return image != nullptr && x == 0 && y == 0 && image->width() == w && image->height() == h;
}

// Shared by both corner overloads below. A failed vigra_precondition throws
// vigra::PreconditionViolation, here still on the calling thread and before a kernel is chosen.
template <class SrcIterator, class DestIterator, class AlphaIterator>
void checkRemapSizes(const SrcIterator& srcUpperLeft, const SrcIterator& srcLowerRight,
                     const DestIterator& destUpperLeft, const DestIterator& destLowerRight,
                     const AlphaIterator& alphaUpperLeft) {
  const vigra::Diff2D src = srcLowerRight - srcUpperLeft;
  const vigra::Diff2D dest = destLowerRight - destUpperLeft;
  // Zero is allowed: an empty range is not an error, and with no destination rows remapInStripes
  // returns before it builds a stripe.
  vigra_precondition(src.x >= 0 && src.y >= 0,
                     "remapImageWithInterpolator(): the source range has a negative size.");
  vigra_precondition(dest.x >= 0 && dest.y >= 0,
                     "remapImageWithInterpolator(): the destination range has a negative size.");
  // Relies on the sign check above: fitsImage alone would accept a negative width, since x = 50
  // with w = -10 gives 40, which is within the image.
  vigra_precondition(fitsImage(destUpperLeft, dest.x, dest.y),
                     "remapImageWithInterpolator(): the destination range leaves its image.");
  // The alpha is measured from its own corner with the destination's size, because the stripes
  // step through both by the same row offsets. A larger alpha passes.
  vigra_precondition(fitsImage(alphaUpperLeft, dest.x, dest.y),
                     "remapImageWithInterpolator(): the destination alpha is smaller than the "
                     "destination.");
}

}  // namespace detail

// The explicit instantiations in RemapInstances.h spell out this parameter list type by type, so a
// change to the order or types here has to be made in VIGRA_EXT_REMAP_DEST_PARAMS_ and the
// signature macros as well.
template <class SrcIterator, class SrcAccessor, class DestIterator, class DestAccessor,
          class AlphaIterator, class AlphaAccessor, class Transform, class PixelTransform>
void remapImageWithInterpolator(SrcIterator srcUpperLeft, SrcIterator srcLowerRight,
                                SrcAccessor srcAcc, DestIterator destUpperLeft,
                                DestIterator destLowerRight, DestAccessor destAcc,
                                AlphaIterator alphaUpperLeft, AlphaAccessor alphaAcc,
                                vigra::Diff2D offset, const Transform& transform,
                                PixelTransform& pixelTransform, bool wrap, int interpolator,
                                AppBase::MultiProgressDisplay& progress) {
  // Tested before the sizes, so a call with both a bad number and a bad range reports the number.
  if (!isInterpolatorNumber(interpolator)) detail::throwUnknownInterpolator(interpolator);
  detail::checkRemapSizes(srcUpperLeft, srcLowerRight, destUpperLeft, destLowerRight,
                          alphaUpperLeft);
  // The generic lambda is compiled once per kernel type, which fixes the kernel at compile time
  // inside the pixel loops. Capturing by reference works because the threaded driver joins its
  // threads before it returns. Note that offset moves behind the two transforms in the driver's
  // parameter order.
  withKernel(interpolator, [&](auto kernel) {
    remapImageThreaded(srcUpperLeft, srcLowerRight, srcAcc, destUpperLeft, destLowerRight,
                       destAcc, alphaUpperLeft, alphaAcc, transform, pixelTransform, offset,
                       kernel, wrap, progress);
  });
}

template <class SrcIterator, class SrcAccessor, class MaskIterator, class MaskAccessor,
          class DestIterator, class DestAccessor, class AlphaIterator, class AlphaAccessor,
          class Transform, class PixelTransform>
void remapImageAlphaWithInterpolator(SrcIterator srcUpperLeft, SrcIterator srcLowerRight,
                                     SrcAccessor srcAcc, MaskIterator maskUpperLeft,
                                     MaskAccessor maskAcc, DestIterator destUpperLeft,
                                     DestIterator destLowerRight, DestAccessor destAcc,
                                     AlphaIterator alphaUpperLeft, AlphaAccessor alphaAcc,
                                     vigra::Diff2D offset, const Transform& transform,
                                     PixelTransform& pixelTransform, bool wrap, int interpolator,
                                     AppBase::MultiProgressDisplay& progress) {
  if (!isInterpolatorNumber(interpolator)) detail::throwUnknownInterpolator(interpolator);
  detail::checkRemapSizes(srcUpperLeft, srcLowerRight, destUpperLeft, destLowerRight,
                          alphaUpperLeft);
  const vigra::Diff2D src = srcLowerRight - srcUpperLeft;
  // Needed because MaskedSampling derives the mask's lower right corner from the source size and
  // reads both at the same coordinates. For an in-memory mask this is always true, so the caller
  // must guarantee the size.
  vigra_precondition(detail::sameSizeImage(maskUpperLeft, src.x, src.y),
                     "remapImageAlphaWithInterpolator(): the source alpha and the source differ "
                     "in size.");
  withKernel(interpolator, [&](auto kernel) {
    remapImageAlphaThreaded(srcUpperLeft, srcLowerRight, srcAcc, maskUpperLeft, maskAcc,
                            destUpperLeft, destLowerRight, destAcc, alphaUpperLeft, alphaAcc,
                            transform, pixelTransform, offset, kernel, wrap, progress);
  });
}

// The same with every image as a range (vigra's srcImageRange/destImageRange), so that the
// sizes of in-memory alpha images are checked too.
template <class SrcIterator, class SrcAccessor, class DestIterator, class DestAccessor,
          class AlphaIterator, class AlphaAccessor, class Transform, class PixelTransform>
void remapImageWithInterpolator(vigra::triple<SrcIterator, SrcIterator, SrcAccessor> src,
                                vigra::triple<DestIterator, DestIterator, DestAccessor> dest,
                                vigra::triple<AlphaIterator, AlphaIterator, AlphaAccessor> alpha,
                                vigra::Diff2D offset, const Transform& transform,
                                PixelTransform& pixelTransform, bool wrap, int interpolator,
                                AppBase::MultiProgressDisplay& progress) {
  const vigra::Diff2D d = dest.second - dest.first;
  const vigra::Diff2D a = alpha.second - alpha.first;
  // Only a lower bound: for a 100 x 50 destination an alpha of 120 x 50 passes and one of 120 x 49
  // fails. This runs ahead of the interpolator check, so here the size error comes first.
  vigra_precondition(a.x >= d.x && a.y >= d.y,
                     "remapImageWithInterpolator(): the destination alpha is smaller than the "
                     "destination.");
  // The argument count selects the corner overload, so this is no recursion. alpha.second is
  // dropped in the call, which is why the alpha had to be measured above.
  remapImageWithInterpolator(src.first, src.second, src.third, dest.first, dest.second,
                             dest.third, alpha.first, alpha.third, offset, transform,
                             pixelTransform, wrap, interpolator, progress);
}

template <class SrcIterator, class SrcAccessor, class MaskIterator, class MaskAccessor,
          class DestIterator, class DestAccessor, class AlphaIterator, class AlphaAccessor,
          class Transform, class PixelTransform>
void remapImageAlphaWithInterpolator(vigra::triple<SrcIterator, SrcIterator, SrcAccessor> src,
                                     vigra::triple<MaskIterator, MaskIterator, MaskAccessor> mask,
                                     vigra::triple<DestIterator, DestIterator, DestAccessor> dest,
                                     vigra::triple<AlphaIterator, AlphaIterator, AlphaAccessor> alpha,
                                     vigra::Diff2D offset, const Transform& transform,
                                     PixelTransform& pixelTransform, bool wrap, int interpolator,
                                     AppBase::MultiProgressDisplay& progress) {
  const vigra::Diff2D d = dest.second - dest.first;
  const vigra::Diff2D a = alpha.second - alpha.first;
  vigra_precondition(a.x >= d.x && a.y >= d.y,
                     "remapImageAlphaWithInterpolator(): the destination alpha is smaller than "
                     "the destination.");
  // Compares sizes only, so an in-memory mask may be a window of a larger image. A disk-cached one
  // must still pass sameSizeImage in the corner overload, which also demands the origin.
  vigra_precondition(mask.second - mask.first == src.second - src.first,
                     "remapImageAlphaWithInterpolator(): the source alpha and the source differ "
                     "in size.");
  // Neither mask.second nor alpha.second is passed on; from here both images are known by their
  // upper left corners alone.
  remapImageAlphaWithInterpolator(src.first, src.second, src.third, mask.first, mask.third,
                                  dest.first, dest.second, dest.third, alpha.first, alpha.third,
                                  offset, transform, pixelTransform, wrap, interpolator,
                                  progress);
}

}  // namespace vigra_ext
