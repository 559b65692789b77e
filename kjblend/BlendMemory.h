// What blending layers into a panorama will take, worked out before any layer is written from
// where each layer will lie, with the blender's own sizes for the pixel type T it blends in:
// - the canvas: an RGB pixel of T and a cover byte per covered pixel, in the whole pages that
//   hold them, and the row spans;
// - the two layers it holds (one blended, the next read meanwhile): an RGB pixel of T and a
//   cover byte per pixel of each row's span, in the pages of their blocks the rows reach (the
//   whole blocks for the address space);
// - the working images of the largest overlap, float whatever T is: the old and the new image
//   (three channels) and the weights (one) with all their pyramid levels, the two cover masks,
//   the seam's weights, labels and distance arrays, and its cut's graph and band; each of them
//   rounded up to whole large pages, and the masks, distance arrays and graph once more where
//   the heap may keep them;
// - what the output's encoder holds of the image (OutputType); its writer reads the covered
//   spans of the canvas only, so pages that no layer wrote cost nothing on any system;
// - 64 MiB for libraries, codecs and rows, and for the address space each thread's stack.
#pragma once

#include <vigra/diff2d.hxx>
#include <vigra/stdimage.hxx>

#include <cstdint>
#include <string>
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
// output: the file the blend writes, whose encoder may hold the image; empty for a JPEG.
BlendMemory estimateBlendMemory(const LayerCoverage& layers, int sampleBytes, const std::string& output = std::string());

}  // namespace kjblend
