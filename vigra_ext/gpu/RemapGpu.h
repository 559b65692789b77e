// The graphics-card road of one remap: the front-ends write the transform, kernel and
// photometric texts, fill the response tables and hand everything to executeGpuRemap once;
// the selectors turn the interpolator number into the kernel, with the CPU switches'
// parameter lists so that a caller can try this road first and fall back to the CPU with the
// same arguments. All answer whether the executor really remapped.
#pragma once

#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <vigra/diff2d.hxx>
#include <vigra/utilities.hxx>

#include "algorithms/PTools/Transform.h"
#include "panodata/ProgressDisplayMulti.h"
#include "vigra_ext/gpu/GlFormatCode.h"
#include "vigra_ext/gpu/GpuExecutor.h"
#include "vigra_ext/interpolators/InterpolatorNumber.h"
#include "vigra_ext/interpolators/KernelGlsl.h"
#include "zeriv_utils/GlslStream.h"

namespace vigra_ext {
namespace detail {

// The address policy: the pixel under an iterator. In memory that is its row start plus x
// pixels; a disk-cached iterator answers from the row it pins, so the row stays in memory for
// as long as the iterator lives (null outside the image).
template <class Iterator>
auto gpuPixelAddress(const Iterator& i) {
  return i.rowIterator();
}

// Pops the task on every way out, exceptions included.
class GpuProgressTask {
 public:
  explicit GpuProgressTask(AppBase::MultiProgressDisplay& progress) : progress_(progress) {
    progress_.pushTask(AppBase::ProgressTask("Remapping", "", 0.0, 0.0));
  }
  ~GpuProgressTask() { progress_.popTask(); }
  GpuProgressTask(const GpuProgressTask&) = delete;
  GpuProgressTask& operator=(const GpuProgressTask&) = delete;

 private:
  AppBase::MultiProgressDisplay& progress_;
};

template <class Kernel, class SrcIterator, class DestIterator, class DestAlphaIterator, class Photometric>
bool remapGpu(SrcIterator srcUpperLeft, SrcIterator srcLowerRight, const void* srcAlphaBuffer,
              GlFormatCode srcAlphaGlType, DestIterator destUpperLeft, DestIterator destLowerRight,
              DestAlphaIterator destAlpha, const ZerivBase::PTools::Transform& transform,
              Photometric& photometric, vigra::Diff2D destPosition, bool wrapAround,
              AppBase::MultiProgressDisplay& progress) {
  using Pixel = std::remove_cv_t<std::remove_pointer_t<decltype(gpuPixelAddress(destUpperLeft))>>;
  constexpr GlPixelFormatCodes codes = GlPixelFormat<Pixel>::codes;
  const GpuProgressTask task(progress);
  const vigra::Diff2D srcSize = srcLowerRight - srcUpperLeft;
  const vigra::Diff2D destSize = destLowerRight - destUpperLeft;

  std::ostringstream transformText = zeriv_utils::makeGlslStream();
  transform.writeGlsl(transformText);  // an unknown step leaves its comment; the executor decides
  std::ostringstream kernelText = zeriv_utils::makeGlslStream();
  writeKernelGlsl<Kernel>(kernelText);
  std::ostringstream photometricText = zeriv_utils::makeGlslStream();
  std::vector<double> invLut;
  std::vector<double> destLut;
  photometric.writeGlsl(photometricText, invLut, destLut);

  return executeGpuRemap(transformText.str(), kernelText.str(), Kernel::size, photometricText.str(), invLut, destLut,
                         srcSize, static_cast<const void*>(gpuPixelAddress(srcUpperLeft)), codes.glInternalFormat,
                         codes.glTransferFormat, codes.glFormat, codes.glType, srcAlphaBuffer, srcAlphaGlType,
                         destPosition, destSize, static_cast<void*>(gpuPixelAddress(destUpperLeft)),
                         codes.glInternalFormat, codes.glTransferFormat, codes.glFormat, codes.glType,
                         static_cast<void*>(gpuPixelAddress(destAlpha)), GL_UNSIGNED_BYTE, wrapAround);
}

}  // namespace detail

// Front-end for a source with its own 8-bit alpha (in memory or disk-cached).
template <class SrcIterator, class SrcAccessor, class SrcAlphaIterator, class SrcAlphaAccessor, class DestIterator,
          class DestAccessor, class DestAlphaIterator, class DestAlphaAccessor, class Photometric, class Kernel>
bool remapImageAlphaGpu(vigra::triple<SrcIterator, SrcIterator, SrcAccessor> src,
                        std::pair<SrcAlphaIterator, SrcAlphaAccessor> srcAlpha,
                        vigra::triple<DestIterator, DestIterator, DestAccessor> dest,
                        std::pair<DestAlphaIterator, DestAlphaAccessor> destAlpha,
                        const ZerivBase::PTools::Transform& transform, Photometric& photometric,
                        vigra::Diff2D destUpperLeft, Kernel, bool wrapAround,
                        AppBase::MultiProgressDisplay& progress) {
  return detail::remapGpu<Kernel>(src.first, src.second, static_cast<const void*>(detail::gpuPixelAddress(srcAlpha.first)),
                                  GL_UNSIGNED_BYTE, dest.first, dest.second, destAlpha.first, transform, photometric,
                                  destUpperLeft, wrapAround, progress);
}

// Front-end for a source without alpha: a null source alpha with the code 0.
template <class SrcIterator, class SrcAccessor, class DestIterator, class DestAccessor, class DestAlphaIterator,
          class DestAlphaAccessor, class Photometric, class Kernel>
bool remapImageGpu(vigra::triple<SrcIterator, SrcIterator, SrcAccessor> src,
                   vigra::triple<DestIterator, DestIterator, DestAccessor> dest,
                   std::pair<DestAlphaIterator, DestAlphaAccessor> destAlpha,
                   const ZerivBase::PTools::Transform& transform, Photometric& photometric,
                   vigra::Diff2D destUpperLeft, Kernel, bool wrapAround, AppBase::MultiProgressDisplay& progress) {
  return detail::remapGpu<Kernel>(src.first, src.second, nullptr, GL_BYTE, dest.first, dest.second, destAlpha.first,
                                  transform, photometric, destUpperLeft, wrapAround, progress);
}

// The selectors take the CPU switches' arguments; an interpolator number outside 0..7 throws
// std::invalid_argument before any task, text or row fetch.
template <class SrcIterator, class SrcAccessor, class DestIterator, class DestAccessor, class AlphaIterator,
          class AlphaAccessor, class PixelTransform>
bool remapImageGpuWithInterpolator(SrcIterator srcUpperLeft, SrcIterator srcLowerRight, SrcAccessor srcAcc,
                                   DestIterator destUpperLeft, DestIterator destLowerRight, DestAccessor destAcc,
                                   AlphaIterator alphaUpperLeft, AlphaAccessor alphaAcc, vigra::Diff2D offset,
                                   const ZerivBase::PTools::Transform& transform, PixelTransform& pixelTransform,
                                   bool wrap, int interpolator, AppBase::MultiProgressDisplay& progress) {
  if (!isInterpolatorNumber(interpolator)) detail::throwUnknownInterpolator(interpolator);
  return withKernel(interpolator, [&](auto kernel) {
    return remapImageGpu(vigra::make_triple(srcUpperLeft, srcLowerRight, srcAcc),
                         vigra::make_triple(destUpperLeft, destLowerRight, destAcc),
                         std::make_pair(alphaUpperLeft, alphaAcc), transform, pixelTransform, offset, kernel, wrap,
                         progress);
  });
}

template <class SrcIterator, class SrcAccessor, class MaskIterator, class MaskAccessor, class DestIterator,
          class DestAccessor, class AlphaIterator, class AlphaAccessor, class PixelTransform>
bool remapImageAlphaGpuWithInterpolator(SrcIterator srcUpperLeft, SrcIterator srcLowerRight, SrcAccessor srcAcc,
                                        MaskIterator maskUpperLeft, MaskAccessor maskAcc, DestIterator destUpperLeft,
                                        DestIterator destLowerRight, DestAccessor destAcc,
                                        AlphaIterator alphaUpperLeft, AlphaAccessor alphaAcc, vigra::Diff2D offset,
                                        const ZerivBase::PTools::Transform& transform,
                                        PixelTransform& pixelTransform, bool wrap, int interpolator,
                                        AppBase::MultiProgressDisplay& progress) {
  if (!isInterpolatorNumber(interpolator)) detail::throwUnknownInterpolator(interpolator);
  return withKernel(interpolator, [&](auto kernel) {
    return remapImageAlphaGpu(vigra::make_triple(srcUpperLeft, srcLowerRight, srcAcc),
                              std::make_pair(maskUpperLeft, maskAcc),
                              vigra::make_triple(destUpperLeft, destLowerRight, destAcc),
                              std::make_pair(alphaUpperLeft, alphaAcc), transform, pixelTransform, offset, kernel,
                              wrap, progress);
  });
}

}  // namespace vigra_ext
