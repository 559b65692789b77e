// The remap members of RemappedPanoImage, on the remap switches of vigra_ext. Included by the
// instance files; callers include RemappedPanoImage.h.
#pragma once

#include <cmath>

#include <vigra/error.hxx>

#include "algorithms/photometric/ResponseCurves.h"
#include "mosaic/PixelTypeMaxValue.h"
#include "mosaic/RemappedPanoImage.h"
#include "mosaic/SourceAlpha.h"
#include "vigra_ext/gpu/RemapGpuInstances.h"
#include "vigra_ext/remap/RemapInstances.h"

namespace ZerivBase {
namespace Mosaic {

// The generated alpha is sized from the description and handed on as a bare iterator without a
// size, so a larger source would make the remap read past its end. Both remapImage forms therefore
// call this before they build anything.
template <class RemapImage, class AlphaImage>
void RemappedPanoImage<RemapImage, AlphaImage>::checkSourceSize(const SourceRange& src) const {
  const vigra::Diff2D size = src.second - src.first;
  vigra_precondition(size.x == srcImage.getSize().x && size.y == srcImage.getSize().y,
                     "RemappedPanoImage<RemapImage,AlphaImage>::remapImage(): image sizes not consistent");
}

template <class RemapImage, class AlphaImage>
void RemappedPanoImage<RemapImage, AlphaImage>::setupOutputResponse(InvResponse& invResponse,
                                                                    bool monotonicOutput) const {
  // Any non-zero output mode means HDR output. The response, exposure and output pixel type of the
  // options are then ignored.
  if (destOptions.outputMode != 0) {
    invResponse.setHDROutput(true);
    return;
  }
  Photometric::LUT outputLut;
  Photometric::fillEmorResponse(destOptions.outputResponseParams, outputLut);
  if (monotonicOutput) Photometric::makeLutMonotonic(outputLut);
  // With no output type named, the range comes from the component type of the remapped image;
  // otherwise the named type sets it, with 1 for real types.
  const double rangeMax = destOptions.outputPixelType.empty()
                              ? Photometric::ChannelTraits<ComponentType>::defaultDestScale
                              : pixelTypeMaxValue(destOptions.outputPixelType);
  // The exposure value becomes a factor that halves with each step: 0 gives 1, 1 gives 0.5, 3
  // gives 0.125 and -1 gives 2.
  invResponse.setOutput(1.0 / std::pow(2.0, destOptions.outputExposureValue), outputLut, rangeMax);
}

// The mask iterator must point at the alpha of the source's upper-left pixel, and its image must
// live until this returns. The results go into the object's own image and mask.
template <class RemapImage, class AlphaImage>
template <class MaskIterator, class MaskAccessor>
void RemappedPanoImage<RemapImage, AlphaImage>::remapWithAlpha(const SourceRange& src, MaskIterator mask,
                                                               MaskAccessor maskAcc, InvResponse& invResponse,
                                                               int interpolator,
                                                               AppBase::MultiProgressDisplay& progress) {
  // The graphics card first when the options ask for it; its answer says whether it remapped.
  if (destOptions.remapOnGpu) {
    // On false the code falls through to the processor remap, which gets the same arguments and
    // does the whole region.
    if (vigra_ext::remapImageAlphaGpuWithInterpolator(
            src.first, src.second, src.third, mask, maskAcc, this->m_image.upperLeft(), this->m_image.lowerRight(),
            this->m_image.accessor(), this->m_mask.upperLeft(), this->m_mask.accessor(),
            vigra::Diff2D(this->m_region.upperLeft()), transform, invResponse, srcImage.isFullHorizontalCircle(),
            interpolator, progress))
      return;
    warnGpuRemapUnavailable();
  }
  // The region's upper-left corner ties the image to the panorama: with a region starting at (100,
  // 50), image pixel (0, 0) is panorama pixel (100, 50).
  vigra_ext::remapImageAlphaWithInterpolator(src.first, src.second, src.third, mask, maskAcc, this->m_image.upperLeft(),
                                             this->m_image.lowerRight(), this->m_image.accessor(),
                                             this->m_mask.upperLeft(), this->m_mask.accessor(),
                                             vigra::Diff2D(this->m_region.upperLeft()), transform, invResponse,
                                             srcImage.isFullHorizontalCircle(), interpolator, progress);
}

// The source's own alpha goes straight to the remap unless a crop or active mask applies; then a
// generated copy, cleared where the source is not to be used, takes its place.
template <class RemapImage, class AlphaImage>
void RemappedPanoImage<RemapImage, AlphaImage>::remapImage(SourceRange src, SourceAlpha srcAlpha, int interpolator,
                                                           AppBase::MultiProgressDisplay& progress) {
  if (this->m_region.isEmpty()) return;
  checkSourceSize(src);
  InvResponse invResponse(srcImage);
  setupOutputResponse(invResponse, true);
  if (needsGeneratedAlpha(srcImage)) {
    // The copy must be a named local, since the remap only receives an iterator into it.
    const SourceAlphaImage alpha = generateSourceAlpha(srcImage, srcImage.getSize(), srcAlpha);
    remapWithAlpha(src, alpha.upperLeft(), alpha.accessor(), invResponse, interpolator, progress);
  } else {
    remapWithAlpha(src, srcAlpha.first, srcAlpha.second, invResponse, interpolator, progress);
  }
}

// Without a source alpha there are two paths: a crop or active mask still needs a generated alpha
// and goes through remapWithAlpha, while a plain source uses the remap that reads no mask. Unlike
// the other form, this one rebuilds the inverse table and leaves the output table as the response
// gives it.
template <class RemapImage, class AlphaImage>
void RemappedPanoImage<RemapImage, AlphaImage>::remapImage(SourceRange src, int interpolator,
                                                           AppBase::MultiProgressDisplay& progress) {
  if (this->m_region.isEmpty()) return;
  checkSourceSize(src);
  InvResponse invResponse(srcImage);
  invResponse.rebuildInverseLut();
  setupOutputResponse(invResponse, false);
  if (needsGeneratedAlpha(srcImage)) {
    // With no alpha to copy, the used pixels start at 255. A rectangular crop from (10, 10) to
    // (90, 90) in a 100 x 100 source gives 255 inside it and 0 in the border.
    const SourceAlphaImage alpha = generateSourceAlpha(srcImage, srcImage.getSize());
    remapWithAlpha(src, alpha.upperLeft(), alpha.accessor(), invResponse, interpolator, progress);
  } else {
    // The same order as in remapWithAlpha, repeated here because these calls take no mask:
    // graphics card first if asked for, then the warning and the processor.
    if (destOptions.remapOnGpu) {
      if (vigra_ext::remapImageGpuWithInterpolator(
              src.first, src.second, src.third, this->m_image.upperLeft(), this->m_image.lowerRight(),
              this->m_image.accessor(), this->m_mask.upperLeft(), this->m_mask.accessor(),
              vigra::Diff2D(this->m_region.upperLeft()), transform, invResponse, srcImage.isFullHorizontalCircle(),
              interpolator, progress))
        return;
      warnGpuRemapUnavailable();
    }
    vigra_ext::remapImageWithInterpolator(src.first, src.second, src.third, this->m_image.upperLeft(),
                                          this->m_image.lowerRight(), this->m_image.accessor(),
                                          this->m_mask.upperLeft(), this->m_mask.accessor(),
                                          vigra::Diff2D(this->m_region.upperLeft()), transform, invResponse,
                                          srcImage.isFullHorizontalCircle(), interpolator, progress);
  }
}

}  // namespace Mosaic
}  // namespace ZerivBase
