/*
 * Forwards each remap request, arguments unchanged, to whichever executor function is currently
 * installed, and lets that function be swapped at run time. The two public functions share only
 * one atomic pointer, which starts at a built-in function that declines every request, so remaps
 * work without any prior setup call.
 */
#include "vigra_ext/gpu/GpuExecutor.h"

#include <atomic>

namespace vigra_ext {

namespace {

// Touches nothing and says so: a stitch must not take untouched layers for remapped ones.
bool noGpuRemap(const std::string&, const std::string&, int, const std::string&, const std::vector<double>&,
                const std::vector<double>&, vigra::Diff2D, const void*, GlFormatCode, GlFormatCode, GlFormatCode,
                GlFormatCode, const void*, GlFormatCode, vigra::Diff2D, vigra::Diff2D, void*, GlFormatCode,
                GlFormatCode, GlFormatCode, GlFormatCode, void*, GlFormatCode, bool) {
  return false;
}

// Never null: it starts at noGpuRemap and the setter replaces null, so callers invoke it
// unchecked. The initialiser is a constant expression, so it is already set when other static
// constructors run.
std::atomic<GpuRemapExecutor> currentExecutor{noGpuRemap};

}  // namespace

bool executeGpuRemap(const std::string& coordXformGlsl, const std::string& interpolatorGlsl, int interpolatorSize,
                     const std::string& photometricGlsl, const std::vector<double>& invLut,
                     const std::vector<double>& destLut, vigra::Diff2D srcSize, const void* srcBuffer,
                     GlFormatCode srcGlInternalFormat, GlFormatCode srcGlTransferFormat, GlFormatCode srcGlFormat,
                     GlFormatCode srcGlType, const void* srcAlphaBuffer, GlFormatCode srcAlphaGlType,
                     vigra::Diff2D destUpperLeft, vigra::Diff2D destSize, void* destBuffer,
                     GlFormatCode destGlInternalFormat, GlFormatCode destGlTransferFormat, GlFormatCode destGlFormat,
                     GlFormatCode destGlType, void* destAlphaBuffer, GlFormatCode destAlphaGlType, bool wrapAround) {
  // The pointer is loaded once per call, so a swap during a remap affects only later calls; the
  // replaced executor may still be running after setGpuRemapExecutor returns.
  return currentExecutor.load()(coordXformGlsl, interpolatorGlsl, interpolatorSize, photometricGlsl, invLut, destLut,
                                srcSize, srcBuffer, srcGlInternalFormat, srcGlTransferFormat, srcGlFormat, srcGlType,
                                srcAlphaBuffer, srcAlphaGlType, destUpperLeft, destSize, destBuffer,
                                destGlInternalFormat, destGlTransferFormat, destGlFormat, destGlType, destAlphaBuffer,
                                destAlphaGlType, wrapAround);
}

GpuRemapExecutor setGpuRemapExecutor(GpuRemapExecutor executor) {
  // A single exchange, so with concurrent setters each gets back exactly the executor it
  // displaced.
  return currentExecutor.exchange(executor != nullptr ? executor : noGpuRemap);
}

}  // namespace vigra_ext
