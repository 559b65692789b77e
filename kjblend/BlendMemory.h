// What blending layers into a panorama will take, worked out before any layer is written from
// where each layer will lie, with the blender's own sizes: the canvas, the two layers it holds
// (one blended, the next read meanwhile) and the working images of the largest overlap.
#pragma once

#include <vigra/diff2d.hxx>
#include <vigra/stdimage.hxx>

#include <cstdint>
#include <vector>

namespace kjblend {

// Where the layers will lie, in blend order: one mask per layer on a grid over the canvas
// (non-zero where the layer may cover the cell); a cell is 1 / scale canvas pixels wide and high.
struct LayerCoverage {
  vigra::Size2D canvas;
  double scale = 1.0;
  std::vector<vigra::BImage> masks;
};

struct BlendMemory {
  std::uint64_t resident = 0;  // memory the blend writes at its peak
  std::uint64_t mapped = 0;    // address space it takes at its peak
};

// sampleBytes: 1, 2 or 4, the layers' sample size (as the blender picks its pixel type).
BlendMemory estimateBlendMemory(const LayerCoverage& layers, int sampleBytes);

}  // namespace kjblend
