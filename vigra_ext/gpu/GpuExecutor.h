// The one call through which the graphics-card road hands a remap to an executor: the three
// GLSL texts, the two response tables, the taps and the images by upper-left pixel, size and
// codes. No executor exists here; the installed one answers false ("no GPU remap was done"),
// and a test or a real implementation can put its own in place.
#pragma once

#include <string>
#include <vector>

#include <vigra/diff2d.hxx>

#include "vigra_ext/gpu/GlFormatCode.h"

namespace vigra_ext {

using GpuRemapExecutor = bool (*)(const std::string& coordXformGlsl, const std::string& interpolatorGlsl,
                                  int interpolatorSize, const std::string& photometricGlsl,
                                  const std::vector<double>& invLut, const std::vector<double>& destLut,
                                  vigra::Diff2D srcSize, const void* srcBuffer, GlFormatCode srcGlInternalFormat,
                                  GlFormatCode srcGlTransferFormat, GlFormatCode srcGlFormat, GlFormatCode srcGlType,
                                  const void* srcAlphaBuffer, GlFormatCode srcAlphaGlType,
                                  vigra::Diff2D destUpperLeft, vigra::Diff2D destSize, void* destBuffer,
                                  GlFormatCode destGlInternalFormat, GlFormatCode destGlTransferFormat,
                                  GlFormatCode destGlFormat, GlFormatCode destGlType, void* destAlphaBuffer,
                                  GlFormatCode destAlphaGlType, bool wrapAround);

// True only when the executor remapped the destination; the caller then has nothing left to do.
bool executeGpuRemap(const std::string& coordXformGlsl, const std::string& interpolatorGlsl, int interpolatorSize,
                     const std::string& photometricGlsl, const std::vector<double>& invLut,
                     const std::vector<double>& destLut, vigra::Diff2D srcSize, const void* srcBuffer,
                     GlFormatCode srcGlInternalFormat, GlFormatCode srcGlTransferFormat, GlFormatCode srcGlFormat,
                     GlFormatCode srcGlType, const void* srcAlphaBuffer, GlFormatCode srcAlphaGlType,
                     vigra::Diff2D destUpperLeft, vigra::Diff2D destSize, void* destBuffer,
                     GlFormatCode destGlInternalFormat, GlFormatCode destGlTransferFormat, GlFormatCode destGlFormat,
                     GlFormatCode destGlType, void* destAlphaBuffer, GlFormatCode destAlphaGlType, bool wrapAround);

// Puts an executor in place (null restores the built-in one) and returns the previous one.
GpuRemapExecutor setGpuRemapExecutor(GpuRemapExecutor executor);

}  // namespace vigra_ext
